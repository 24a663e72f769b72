// StringArray: texts kept by value, so copies and removal need no bookkeeping.
#include "foundation/StringArray.h"

namespace {
// Keeps texts in a vector and checks each index before use; GetAt answers a bad index with a
// reference to this one shared empty string, so nothing has to be created for it.
const std::string kNoText;
}

int StringArray::Add(std::string_view text)
{
    m_Texts.emplace_back(text);
    return static_cast<int>(m_Texts.size()) - 1;
}

void StringArray::Copy(const StringArray& other)
{
    if (this == &other)
        return;
    std::vector<std::string> copy(other.m_Texts);
    m_Texts.swap(copy);
}

void StringArray::RemoveAll()
{
    // Swapping with an empty temporary also releases the vector's storage, which clear() would
    // keep.
    std::vector<std::string>().swap(m_Texts);
}

const std::string& StringArray::GetAt(int index) const
{
    if (index < 0 || index >= GetSize())
        return kNoText;
    return m_Texts[static_cast<std::size_t>(index)];
}

bool StringArray::SetAt(int index, std::string_view text)
{
    if (index < 0 || index >= GetSize())
        return false;
    m_Texts[static_cast<std::size_t>(index)].assign(text);
    return true;
}
