/*
 * Turns a frame body into a page message or the reason it is none, and builds the bodies of
 * replies and error frames. Parse checks in a fixed order: JSON, object, page, name; the first
 * failure decides the reason. The page is kept twice, as the JSON value that came, for the echo,
 * and as normalized decimal text.
 */
#include "PageFrame.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace PageFrame {
namespace {

std::optional<std::string> decimalText(const std::string& text) {
    // The longest 64-bit value, -9223372036854775808, has 20 characters. Leading zeros count
    // towards the limit too.
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    const std::size_t digits = text[0] == '-' ? 1 : 0;
    // Refuses a lone "-" and also forms that strtoll would take, such as "+5" or " 5".
    if (digits == text.size() ||
        text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return std::nullopt;
    }
    // strtoll does not clear errno on success, so an old ERANGE would otherwise refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE) {
        return std::nullopt;
    }
    // Writing the number anew gives one spelling for each value: "0012" becomes "12" and "-0042"
    // becomes "-42".
    return std::to_string(value);
}

std::optional<std::string> pageIdentifier(const nlohmann::json& page) {
    if (page.is_number_integer()) {
        // An unsigned value above INT64_MAX, such as 9223372036854775808, would turn negative when
        // read as signed.
        return page.is_number_unsigned() && page.get<std::uint64_t>() > INT64_MAX
                   ? std::nullopt
                   : std::optional<std::string>(std::to_string(page.get<std::int64_t>()));
    }
    if (page.is_string()) {
        return decimalText(page.get<std::string>());
    }
    return std::nullopt;
}

std::string dump(const nlohmann::json& value) {
    // By default dump throws on invalid UTF-8; the replace handler writes U+FFFD instead.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

std::variant<PageMessage, FrameError> Parse(const std::string& body) {
    const nlohmann::json frame = nlohmann::json::parse(body, nullptr, false);
    if (frame.is_discarded()) {
        return FrameError{kNotJson, std::nullopt};
    }
    if (!frame.is_object()) {
        return FrameError{kNotAnObject, std::nullopt};
    }
    const auto page = frame.find("page");
    const std::optional<std::string> identifier =
        page == frame.end() ? std::nullopt : pageIdentifier(*page);
    if (!identifier) {
        return FrameError{kMissingPage, std::nullopt};
    }
    const auto name = frame.find("name");
    if (name == frame.end() || !name->is_string()) {
        // The page has already proved usable here, so the error can name it.
        return FrameError{kMissingName, *page};
    }
    const auto userInfo = frame.find("userInfo");
    return PageMessage{*page, *identifier, name->get<std::string>(),
                       userInfo != frame.end() && userInfo->is_object()
                           ? std::optional<nlohmann::json>(*userInfo)
                           : std::nullopt};
}

std::string Reply(const nlohmann::json& page, const std::string& name,
                  const nlohmann::json& userInfo) {
    return dump({{"page", page}, {"name", name}, {"userInfo", userInfo}});
}

std::string Error(const FrameError& error) {
    nlohmann::json frame = {{"error", error.reason}};
    if (error.page) {
        frame["page"] = *error.page;
    }
    return dump(frame);
}

} // namespace PageFrame
