#include "Perception/Observation/ObservationGeometry.h"

#include "Base/Json/Reader.h"

#include <charconv>
#include <string>
#include <utility>

namespace vesk::perception {

namespace {

/// An array of exactly two numbers.
std::pair<double, double> readPair(const json::Value& value) {
    const json::Value& array = json::expectArray(value);
    if (array.size() != 2) {
        throw json::JsonError(json::JsonError::Case::typeMismatch,
                              "Expected an array of two numbers but found " + std::to_string(array.size()) +
                                  " elements instead.");
    }
    const double first = json::scopedIndex(0, [&] { return json::decodeDouble(array[0]); });
    const double second = json::scopedIndex(1, [&] { return json::decodeDouble(array[1]); });
    return {first, second};
}

json::Value pair(double first, double second) { return json::Value::array({first, second}); }

} // namespace

json::Value PointCoder::toJson(const Point& point) const { return pair(point.x, point.y); }

Point PointCoder::fromJson(const json::Value& value) const {
    const auto [x, y] = readPair(value);
    return Point{x, y};
}

json::Value SizeCoder::toJson(const Size& size) const { return pair(size.width, size.height); }

Size SizeCoder::fromJson(const json::Value& value) const {
    const auto [width, height] = readPair(value);
    return Size{width, height};
}

json::Value RectCoder::toJson(const ObservationRect& rect) const {
    return json::Value::array({PointCoder{}.toJson(rect.origin), SizeCoder{}.toJson(rect.size)});
}

ObservationRect RectCoder::fromJson(const json::Value& value) const {
    const json::Value& array = json::expectArray(value);
    if (array.size() != 2) {
        throw json::JsonError(json::JsonError::Case::typeMismatch,
                              "Expected a rectangle as [[x, y], [width, height]].");
    }
    const Point origin = json::scopedIndex(0, [&] { return PointCoder{}.fromJson(array[0]); });
    const Size size = json::scopedIndex(1, [&] { return SizeCoder{}.fromJson(array[1]); });
    return ObservationRect(origin, size);
}

json::Value FloatCoder::toJson(float value) const {
    // The shortest text that reads back to the same float, read as a double:
    // the writer then prints that text again.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = 0;
    std::from_chars(buffer, result.ptr, widened);
    return widened;
}

float FloatCoder::fromJson(const json::Value& value) const { return json::decode<float>(value); }

} // namespace vesk::perception
