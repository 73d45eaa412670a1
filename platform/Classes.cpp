/*
 * Implements the component ownership tree and the string list. Each component adds itself to its
 * owner when built. When destroyed, it frees its own components newest first and then leaves its
 * owner's list. TStrings keeps its lines in a vector and checks every index it reads. Each change
 * it makes ends in Changed, which runs OnChange. Loading reads the whole file through Qt and
 * splits it with SetText.
 */
#include "platform/Classes.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

#include <QFile>
#include <QFileInfo>

namespace platform {

// Registering with the owner is what makes the owner's destructor free this component.
TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner)
{
    if (FOwner) FOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Children are freed before this component leaves its owner's list.
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    // Last created first.
    while (!FComponents.empty()) {
        TComponent* child = FComponents.back();
        FComponents.pop_back();
        // With FOwner cleared first, the child's destructor skips RemoveComponent and does not
        // search this vector while it is being emptied.
        child->FOwner = nullptr;
        delete child;
    }
}

// Valid indexes run from 0 to ComponentCount() - 1; any other index raises EListError.
TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FComponents[static_cast<size_t>(index)];
}

// A pointer that is not in the list is ignored, but ComponentRemoved is still called for it.
void TComponent::RemoveComponent(TComponent* c)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it != FComponents.end()) FComponents.erase(it);
    ComponentRemoved(c);
}

void TStrings::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// Every mutator calls this after changing FItems. Assigning a list to itself returns before
// reaching it.
void TStrings::Changed()
{
    if (OnChange) OnChange();
}

const std::string& TStrings::Strings(int index) const
{
    CheckIndex(index);
    return FItems[static_cast<size_t>(index)];
}

void TStrings::SetStrings(int index, const std::string& s)
{
    CheckIndex(index);
    FItems[static_cast<size_t>(index)] = s;
    Changed();
}

int TStrings::Add(const std::string& s)
{
    FItems.push_back(s);
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const std::string& s)
{
    // Unlike reads, Insert accepts index == Count(), which appends.
    if (index < 0 || index > Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + index, s);
    Changed();
}

void TStrings::Delete(int index)
{
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TStrings::Clear()
{
    FItems.clear();
    Changed();
}

int TStrings::IndexOf(const std::string& s) const
{
    auto it = std::find(FItems.begin(), FItems.end(), s);
    // Returns the first exact, case-sensitive match, or -1 when there is none.
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TStrings::Assign(const TStrings& other)
{
    if (&other == this) return;
    FItems = other.FItems;
    Changed();
}

void TStrings::Assign(const std::vector<std::string>& lines)
{
    FItems = lines;
    Changed();
}

// ["a", "b"] gives "a\r\nb\r\n"; an empty list gives an empty string.
std::string TStrings::Text() const
{
    std::string text;
    for (const auto& line : FItems) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// "a\r\nb\n\nc" gives a, b, "", c. "a\r\n" gives only "a", with no empty line after it. Empty text
// gives an empty list, and OnChange still fires.
void TStrings::SetText(const std::string& text)
{
    FItems.clear();
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            FItems.push_back(line);
            line.clear();
            // CR followed by LF is taken as a single break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) FItems.push_back(line);
    Changed();
}

void TStrings::LoadFromFile(const std::string& fileName)
{
    QFile file(QString::fromStdString(fileName));
    // A pipe or a device would block in open() or never end.
    const QFileInfo info(file);
    // A missing path passes this test and fails in open() below.
    if (info.exists() && !info.isFile())
        throw EInOutError("Cannot open file \"" + fileName + "\". Not a regular file");
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError("Cannot open file \"" + fileName + "\". " + file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError("Cannot read file \"" + fileName + "\". " + file.errorString().toStdString());
    std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    // Drops a leading UTF-8 byte-order mark.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    SetText(text);
}

void TStrings::SaveToFile(const std::string& fileName) const
{
    TTextWriter writer(fileName);
    for (const auto& line : FItems) writer.WriteLine(line);
    // The writer is closed explicitly once every line is written.
    writer.Close();
}

}  // namespace platform
