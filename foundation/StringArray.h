// StringArray: an owning, ordered array of texts (the names of an address).
#pragma once

#include <string>
#include <string_view>
#include <vector>

class StringArray {
public:
    StringArray() = default;
    StringArray(const StringArray&) = default;
    StringArray& operator=(const StringArray& other)
    {
        Copy(other);
        return *this;
    }

    // Appends a copy of the text; returns its index. Memory exhaustion
    // leaves the array as it was and passes std::bad_alloc on.
    int Add(std::string_view text);
    // Replaces this array by copies of the other's texts. On memory
    // exhaustion the array is left as it was and std::bad_alloc passes on.
    void Copy(const StringArray& other);
    void RemoveAll();

    int GetSize() const { return static_cast<int>(m_Texts.size()); }
    bool IsEmpty() const { return m_Texts.empty(); }
    // The text at the index; an empty text for an index outside the array.
    const std::string& GetAt(int index) const;
    // Replaces the text at an index inside the array; false otherwise.
    bool SetAt(int index, std::string_view text);

private:
    std::vector<std::string> m_Texts;
};
