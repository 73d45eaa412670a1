#pragma once
// The skin manager: a fixed, ordered list of built-in skins made from the
// toolkit's styles and palettes ("WLM (internal)" among them, at index 19),
// then the skins of a folder (style sheets, "<name>.qss"). Choosing a skin
// restyles every window at once; system colours follow its palette.
#include <string>
#include <vector>

#include "platform/Classes.h"

namespace platform {

class TSkinManager : public TComponent {
public:
    explicit TSkinManager(TComponent* AOwner);

    // The built-in skins, in their fixed order.
    static std::vector<std::string> BuiltInSkins();
    // Built-in skins, then the folder's in the order of their names.
    std::vector<std::string> SkinNames() const;
    const std::string& SkinName() const { return FSkinName; }
    // A name the manager does not offer changes nothing.
    void SetSkinName(const std::string& name);
    // The folder of further skins; by default "Skins" beside the program. A
    // path written with backslashes is taken as relative to the program.
    const std::string& SkinDirectory() const { return FSkinDirectory; }
    void SetSkinDirectory(const std::string& folder) { FSkinDirectory = folder; }
    bool Active() const { return FActive; }
    // Switched off, the windows take the toolkit's own look again.
    void SetActive(bool value);

private:
    void Apply();
    std::string FSkinName;
    std::string FSkinDirectory;
    bool FActive = true;
};

}  // namespace platform
