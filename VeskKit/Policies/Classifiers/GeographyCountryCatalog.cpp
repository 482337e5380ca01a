#include "VeskKit/Policies/Classifiers/GeographyCountryCatalog.h"

#include "VeskKit/Policies/Classifiers/RegionDisplayName.h"

#include <algorithm>
#include <array>

namespace vesk::kit {

namespace {

struct CountryEntry {
    std::string_view alpha3;
    std::string_view englishName;
    std::string_view alpha2;
};

// In ascending order of the alpha-3 code (binary-searched below).
constexpr std::array<CountryEntry, 174> kCountries = {{
    {"AFG", "Afghanistan", "AF"},
    {"AGO", "Angola", "AO"},
    {"ALB", "Albania", "AL"},
    {"ARE", "United Arab Emirates", "AE"},
    {"ARG", "Argentina", "AR"},
    {"ARM", "Armenia", "AM"},
    {"ATA", "Antarctica", "AQ"},
    {"ATF", "French Southern and Antarctic Lands", "TF"},
    {"AUS", "Australia", "AU"},
    {"AUT", "Austria", "AT"},
    {"AZE", "Azerbaijan", "AZ"},
    {"BDI", "Burundi", "BI"},
    {"BEL", "Belgium", "BE"},
    {"BEN", "Benin", "BJ"},
    {"BFA", "Burkina Faso", "BF"},
    {"BGD", "Bangladesh", "BD"},
    {"BGR", "Bulgaria", "BG"},
    {"BHS", "The Bahamas", "BS"},
    {"BIH", "Bosnia and Herzegovina", "BA"},
    {"BLR", "Belarus", "BY"},
    {"BLZ", "Belize", "BZ"},
    {"BOL", "Bolivia", "BO"},
    {"BRA", "Brazil", "BR"},
    {"BRN", "Brunei", "BN"},
    {"BTN", "Bhutan", "BT"},
    {"BWA", "Botswana", "BW"},
    {"CAF", "Central African Republic", "CF"},
    {"CAN", "Canada", "CA"},
    {"CHE", "Switzerland", "CH"},
    {"CHL", "Chile", "CL"},
    {"CHN", "People's Republic of China", "CN"},
    {"CIV", "Ivory Coast", "CI"},
    {"CMR", "Cameroon", "CM"},
    {"COD", "Democratic Republic of the Congo", "CD"},
    {"COG", "Republic of the Congo", "CG"},
    {"COL", "Colombia", "CO"},
    {"CRI", "Costa Rica", "CR"},
    {"CUB", "Cuba", "CU"},
    {"CYP", "Cyprus", "CY"},
    {"CZE", "Czech Republic", "CZ"},
    {"DEU", "Germany", "DE"},
    {"DJI", "Djibouti", "DJ"},
    {"DNK", "Denmark", "DK"},
    {"DOM", "Dominican Republic", "DO"},
    {"DZA", "Algeria", "DZ"},
    {"ECU", "Ecuador", "EC"},
    {"EGY", "Egypt", "EG"},
    {"ERI", "Eritrea", "ER"},
    {"ESH", "Western Sahara", "EH"},
    {"ESP", "Spain", "ES"},
    {"EST", "Estonia", "EE"},
    {"ETH", "Ethiopia", "ET"},
    {"FIN", "Finland", "FI"},
    {"FJI", "Fiji", "FJ"},
    {"FLK", "Falkland Islands", "FK"},
    {"FRA", "France", "FR"},
    {"GAB", "Gabon", "GA"},
    {"GBR", "United Kingdom", "GB"},
    {"GEO", "Georgia", "GE"},
    {"GHA", "Ghana", "GH"},
    {"GIN", "Guinea", "GN"},
    {"GMB", "The Gambia", "GM"},
    {"GNB", "Guinea-Bissau", "GW"},
    {"GNQ", "Equatorial Guinea", "GQ"},
    {"GRC", "Greece", "GR"},
    {"GRL", "Greenland", "GL"},
    {"GTM", "Guatemala", "GT"},
    {"GUY", "Guyana", "GY"},
    {"HND", "Honduras", "HN"},
    {"HRV", "Croatia", "HR"},
    {"HTI", "Haiti", "HT"},
    {"HUN", "Hungary", "HU"},
    {"IDN", "Indonesia", "ID"},
    {"IND", "India", "IN"},
    {"IRL", "Ireland", "IE"},
    {"IRN", "Iran", "IR"},
    {"IRQ", "Iraq", "IQ"},
    {"ISL", "Iceland", "IS"},
    {"ISR", "Israel", "IL"},
    {"ITA", "Italy", "IT"},
    {"JAM", "Jamaica", "JM"},
    {"JOR", "Jordan", "JO"},
    {"JPN", "Japan", "JP"},
    {"KAZ", "Kazakhstan", "KZ"},
    {"KEN", "Kenya", "KE"},
    {"KGZ", "Kyrgyzstan", "KG"},
    {"KHM", "Cambodia", "KH"},
    {"KOR", "South Korea", "KR"},
    {"KWT", "Kuwait", "KW"},
    {"LAO", "Laos", "LA"},
    {"LBN", "Lebanon", "LB"},
    {"LBR", "Liberia", "LR"},
    {"LBY", "Libya", "LY"},
    {"LKA", "Sri Lanka", "LK"},
    {"LSO", "Lesotho", "LS"},
    {"LTU", "Lithuania", "LT"},
    {"LUX", "Luxembourg", "LU"},
    {"LVA", "Latvia", "LV"},
    {"MAR", "Morocco", "MA"},
    {"MDA", "Moldova", "MD"},
    {"MDG", "Madagascar", "MG"},
    {"MEX", "Mexico", "MX"},
    {"MKD", "North Macedonia", "MK"},
    {"MLI", "Mali", "ML"},
    {"MMR", "Myanmar", "MM"},
    {"MNE", "Montenegro", "ME"},
    {"MNG", "Mongolia", "MN"},
    {"MOZ", "Mozambique", "MZ"},
    {"MRT", "Mauritania", "MR"},
    {"MWI", "Malawi", "MW"},
    {"MYS", "Malaysia", "MY"},
    {"NAM", "Namibia", "NA"},
    {"NCL", "New Caledonia", "NC"},
    {"NER", "Niger", "NE"},
    {"NGA", "Nigeria", "NG"},
    {"NIC", "Nicaragua", "NI"},
    {"NLD", "Netherlands", "NL"},
    {"NOR", "Norway", "NO"},
    {"NPL", "Nepal", "NP"},
    {"NZL", "New Zealand", "NZ"},
    {"OMN", "Oman", "OM"},
    {"PAK", "Pakistan", "PK"},
    {"PAN", "Panama", "PA"},
    {"PER", "Peru", "PE"},
    {"PHL", "Philippines", "PH"},
    {"PNG", "Papua New Guinea", "PG"},
    {"POL", "Poland", "PL"},
    {"PRI", "Puerto Rico", "PR"},
    {"PRK", "North Korea", "KP"},
    {"PRT", "Portugal", "PT"},
    {"PRY", "Paraguay", "PY"},
    {"PSE", "Palestine", "PS"},
    {"QAT", "Qatar", "QA"},
    {"ROU", "Romania", "RO"},
    {"RUS", "Russia", "RU"},
    {"RWA", "Rwanda", "RW"},
    {"SAU", "Saudi Arabia", "SA"},
    {"SDN", "Sudan", "SD"},
    {"SEN", "Senegal", "SN"},
    {"SLB", "Solomon Islands", "SB"},
    {"SLE", "Sierra Leone", "SL"},
    {"SLV", "El Salvador", "SV"},
    {"SOM", "Somalia", "SO"},
    {"SRB", "Serbia", "RS"},
    {"SSD", "South Sudan", "SS"},
    {"SUR", "Suriname", "SR"},
    {"SVK", "Slovakia", "SK"},
    {"SVN", "Slovenia", "SI"},
    {"SWE", "Sweden", "SE"},
    {"SWZ", "Eswatini", "SZ"},
    {"SYR", "Syria", "SY"},
    {"TCD", "Chad", "TD"},
    {"TGO", "Togo", "TG"},
    {"THA", "Thailand", "TH"},
    {"TJK", "Tajikistan", "TJ"},
    {"TKM", "Turkmenistan", "TM"},
    {"TLS", "East Timor", "TL"},
    {"TTO", "Trinidad and Tobago", "TT"},
    {"TUN", "Tunisia", "TN"},
    {"TUR", "Turkey", "TR"},
    {"TWN", "Taiwan", "TW"},
    {"TZA", "Tanzania", "TZ"},
    {"UGA", "Uganda", "UG"},
    {"UKR", "Ukraine", "UA"},
    {"URY", "Uruguay", "UY"},
    {"USA", "United States of America", "US"},
    {"UZB", "Uzbekistan", "UZ"},
    {"VEN", "Venezuela", "VE"},
    {"VNM", "Vietnam", "VN"},
    {"VUT", "Vanuatu", "VU"},
    {"YEM", "Yemen", "YE"},
    {"ZAF", "South Africa", "ZA"},
    {"ZMB", "Zambia", "ZM"},
    {"ZWE", "Zimbabwe", "ZW"},
}};

static_assert(std::is_sorted(kCountries.begin(), kCountries.end(),
                             [](const CountryEntry& a, const CountryEntry& b) { return a.alpha3 < b.alpha3; }));

const CountryEntry* entry(std::string_view code) {
    const auto it = std::lower_bound(kCountries.begin(), kCountries.end(), code,
                                     [](const CountryEntry& e, std::string_view c) { return e.alpha3 < c; });
    if (it == kCountries.end() || it->alpha3 != code) {
        return nullptr;
    }
    return &*it;
}

} // namespace

const std::set<std::string, std::less<>>& GeographyCountryCatalog::codes() {
    static const std::set<std::string, std::less<>> instance = [] {
        std::set<std::string, std::less<>> all;
        for (const auto& country : kCountries) {
            all.emplace(country.alpha3);
        }
        return all;
    }();
    return instance;
}

bool GeographyCountryCatalog::contains(std::string_view code) {
    return entry(code) != nullptr;
}

std::optional<std::string> GeographyCountryCatalog::localizedName(std::string_view code, std::string_view language) {
    const CountryEntry* country = entry(code);
    if (country == nullptr) {
        return std::nullopt;
    }
    const std::string_view locale = language == "no" ? "nb_NO" : "en_US";
    if (auto name = regionDisplayName(country->alpha2, locale)) {
        return name;
    }
    return std::string(country->englishName);
}

} // namespace vesk::kit
