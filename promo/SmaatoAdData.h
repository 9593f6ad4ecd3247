#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace promo {

enum class SmaatoAdResponseType : int32_t {
    Error = 0,
    Image = 1,
    Text = 2,
    RichMedia = 3,
};

// One answer of the Smaato ad server.
struct SmaatoAdData {
    SmaatoAdResponseType ResponseType = SmaatoAdResponseType::Error;
    std::string ErrorMessage;
    std::string ClickUrl;
    std::string ImageLinkUrl;
    std::string AdText;
    std::vector<std::string> AdTextDescription; // in answer order
    std::string RichMediaData;                  // an HTML fragment

    SmaatoAdData() = default;
    // An error answer with that message.
    explicit SmaatoAdData(std::string errorMessage) : ErrorMessage(std::move(errorMessage)) {}
};

} // namespace promo
