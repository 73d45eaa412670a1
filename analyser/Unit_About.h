#pragma once
// The about page: the program's name as a picture, the version texts and the
// maker's home-page address, which opens in the desktop's default browser
// when clicked. Its texts are fixed; the language files do not change them.
#include <string>

#include "platform/Controls.h"

namespace ovindra {

// The maker's home page.
inline constexpr const char* kHomePage = "https://www.example.com/quirn/";

class TFrame_About : public platform::TFrame {
public:
    explicit TFrame_About(platform::TComponent* AOwner);
    // The picture is drawn the first time the page is shown.
    void SetVisible(bool value) override;

    platform::TImage* Image2 = nullptr;   // the program's name, transparent
    platform::TLabel* sLabel1 = nullptr;  // version title, date and number
    platform::TLabel* sLabel2 = nullptr;  // home-page address, hand cursor

    void sLabel2Click(platform::TObject* Sender);
};

// The picture of the program's name shown on the page: a PNG image (with
// transparency).
std::string OvindraArtworkPng();

}  // namespace ovindra
