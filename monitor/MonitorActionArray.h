// MonitorActionArray: the rows of one monitor action, or the snapshot of
// them that a reply carries. It owns its elements, passes the action's
// per-row operations on to them in position order, and trims them by a
// display window before each update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/OpenHashMap.h"
#include "foundation/RecycledBlocks.h"
#include "foundation/TimeSpan.h"
#include "foundation/Timestamp.h"
#include "monitor/MonitorActionElement.h"

class MonitorDataItemDisplay;

class MonitorActionArray {
public:
    // Made on one thread and often freed on another: recycled blocks.
    static void* operator new(std::size_t size) { return recycled_blocks::Allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { recycled_blocks::Release(block, size); }

    enum Mode : std::int32_t {
        MODE_UNSET = 0,
        MODE_FIXED = 1,
        MODE_VARIABLE = 2,
    };
    // "MODE_UNSET", "MODE_FIXED", "MODE_VARIABLE"; "mode?" for other values.
    static const char* GetModeName(std::int32_t mode);

    MonitorActionArray() = default;
    MonitorActionArray(const MonitorActionArray&) = delete;
    MonitorActionArray& operator=(const MonitorActionArray&) = delete;
    virtual ~MonitorActionArray() = default;

    // The element's index becomes the current size, its selector the tuple
    // (SetSelector with the copy mode), and it is appended; `index` is not
    // used. When memory runs out the element is deleted and the exception
    // passes on.
    bool AddElement(std::unique_ptr<MonitorActionElement> element, Tuple* selector, int index,
                    std::int32_t copyMode);
    MonitorActionElement* GetAt(std::size_t position) const
    {
        return position < m_Elements.size() ? m_Elements[position].get() : nullptr;
    }
    std::size_t GetSize() const { return m_Elements.size(); }
    bool IsEmpty() const { return m_Elements.empty(); }
    std::int32_t GetMode() const { return m_Mode; }
    // The first element whose selector matches the tuple on the selector's
    // own key bits; null when none does. The selectors are indexed by the
    // value of their key (a host by its MAC address), so a look-up tests
    // only the selectors that can match, however many elements there are.
    // The index follows the elements; a selector is read when its element
    // is added and must not change afterwards.
    MonitorActionElement* FindBySelector(const Tuple& tuple) const;
    // How many selectors FindBySelector has tested on the calling thread,
    // every array together: the cost of the look-ups.
    static std::uint64_t GetSelectorTests();
    // Deletes the elements at positions 0 to last (all of them when last is
    // negative or beyond the end). Elements after `last` stay, moved to the
    // front and renumbered.
    void RemoveAll(int last = -1);

    // The element operations of the same names, in position order.
    // AccountPacket runs for every frame of every attached tuple: inline.
    void AccountPacket(const Packet& packet, TAO* conversation, const MonitorAction& action)
    {
        for (const auto& element : m_Elements)
            element->AccountPacket(packet, conversation, action);
    }
    void AccountSample(const TrafficData& traffic, TAO* conversation, const MonitorAction& action)
    {
        for (const auto& element : m_Elements)
            element->AccountSample(traffic, conversation, action);
    }
    void AccountConversation(const Conversation& conversation, const MonitorAction& action);
    // Every element counts without the tuple (false without elements).
    bool CountsWithoutTuple(const MonitorAction& action) const
    {
        for (const auto& element : m_Elements)
            if (!element->CountsWithoutTuple(action))
                return false;
        return !m_Elements.empty();
    }
    void PrepareUpdate();
    void Clear();
    void SetCapacity(double octets);
    void SetParameters(const TimeSpan& interval, std::int32_t statisticMode, std::int32_t statisticEvaluation,
                       double rateBase, double capacity);

    // Trims the rows by the window as of `now`; the number of rows removed.
    // With rowsAreElements the elements themselves are the rows (dynamic
    // arrays, sub-action arrays): stale and surplus elements are deleted.
    // Otherwise each element trims its own rows.
    virtual int ApplyDisplayWindow(const MonitorDataItemDisplay& window, bool rowsAreElements, const Timestamp& now);
    // The sum of the elements' row counts.
    virtual int GetRowCount() const;

    virtual std::string FormatDump(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatDumpWithAddress(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatClassName(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatMembers(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    virtual std::string FormatMemberHeader(std::uint32_t flags = 0, int level = 0, bool trailing = false) const;
    // One line per element: the index column, then the element's dump.
    virtual std::string FormatElements(std::uint32_t flags = 0, int level = 0) const;
    virtual std::string FormatElementIndex(std::size_t position) const;
    virtual std::string FormatElementRow(std::size_t position, std::uint32_t flags = 0, int level = 0) const;

protected:
    // Deletes the element at the position; the later ones move up.
    void DeleteAt(std::size_t position);
    // The other's elements and mode move here (these go); the other is left
    // empty.
    void TakeElementsOf(MonitorActionArray& other);
    // Every element's index becomes its position.
    void Renumber();

    std::vector<std::unique_ptr<MonitorActionElement>, recycled_blocks::Allocator<std::unique_ptr<MonitorActionElement>>>
        m_Elements;
    std::int32_t m_Mode = MODE_UNSET;

private:
    // Brings the selector index up to the elements: the new ones at the end
    // are added; after a removal it starts again. Only room can fail, and
    // then the index is as it was.
    void IndexSelectors() const;
    // Called whenever elements go: positions have moved.
    void ForgetSelectorIndex() const;

    // The positions of the selectors of one key value, first and last.
    struct SelectorChain {
        std::uint32_t m_Head = 0;
        std::uint32_t m_Tail = 0;
    };
    // The key bit the index is by: the first single-bit key met.
    mutable std::uint32_t m_IndexedBit = 0;
    // The elements the index covers (the first ones).
    mutable std::size_t m_IndexedCount = 0;
    mutable OpenHashMap<std::uint64_t, SelectorChain> m_SelectorIndex;
    // Per position, the next position of its chain.
    mutable std::vector<std::uint32_t> m_ChainNext;
    // In position order: the selectors every look-up tests.
    mutable std::vector<std::uint32_t> m_Unindexed;
};
