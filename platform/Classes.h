#pragma once
// Object model of the desktop layer: components with owners, notify events and
// string lists.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component belongs to its owner, which frees it (last created first) when
// it is freed itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return FOwner; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& name) { FName = name; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Components(int index) const;

    // The toolkit object behind a visual component (a widget), or null.
    virtual void* NativeHandle() const { return nullptr; }
    // Called by Application::Run for the main form.
    virtual void ShowAsMainForm() {}

protected:
    // Frees every owned component now, last created first.
    void DestroyComponents();
    // Told when an owned component is freed (or handed over), so that an owner
    // keeps no pointer to it.
    virtual void ComponentRemoved(TComponent*) {}

private:
    void InsertComponent(TComponent* c) { FComponents.push_back(c); }
    void RemoveComponent(TComponent* c);

    TComponent* FOwner = nullptr;
    std::string FName;
    std::vector<TComponent*> FComponents;
};

// A list of text lines. Reading an index outside the list raises EListError
// "List index out of bounds (i)". OnChange tells an owning control that the
// list was changed (it fires no user event).
class TStrings {
public:
    TStrings() = default;
    TStrings(std::initializer_list<std::string> lines) : FItems(lines) {}
    virtual ~TStrings() = default;

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int index) const { return Strings(index); }
    const std::string& Strings(int index) const;
    void SetStrings(int index, const std::string& s);
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    int IndexOf(const std::string& s) const;
    void Assign(const TStrings& other);
    void Assign(const std::vector<std::string>& lines);
    const std::vector<std::string>& Lines() const { return FItems; }
    // Lines joined, each ended by a line break.
    std::string Text() const;
    // Replaces the lines with those of text (CR LF, LF or CR end a line; a
    // final line without an end counts).
    void SetText(const std::string& text);

    // Reads text lines (UTF-8, a byte-order mark is skipped); a missing or
    // unreadable file raises EInOutError "Cannot open file ...".
    void LoadFromFile(const std::string& fileName);
    // Writes the lines, each ended by CR LF.
    void SaveToFile(const std::string& fileName) const;

    std::function<void()> OnChange;

private:
    void Changed();
    void CheckIndex(int index) const;
    std::vector<std::string> FItems;
};

using TStringList = TStrings;

}  // namespace platform
