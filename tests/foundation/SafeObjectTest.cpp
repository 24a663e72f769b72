// SafeObject ownership (a holder deletes only what it owns, never a
// constant), the mode names, and StringArray's owning copies.
#include "foundation/SafeObject.h"

#include <gtest/gtest.h>

#include "foundation/MacAddress.h"
#include "foundation/StringArray.h"

namespace {

TEST(SafeObject, ModeNames)
{
    EXPECT_STREQ(SafeObject::GetCopyModeName(0), "InvalidCopyMode");
    EXPECT_STREQ(SafeObject::GetCopyModeName(1), "ShallowCopy");
    EXPECT_STREQ(SafeObject::GetCopyModeName(2), "DeepCopy");
    EXPECT_STREQ(SafeObject::GetCopyModeName(3), "NullCopy");
    EXPECT_STREQ(SafeObject::GetCopyModeName(4), "PointerAssignment");
    // Numbers on either side of the list give "error", whereas 0 has a name of its own.
    EXPECT_STREQ(SafeObject::GetCopyModeName(5), "error");
    EXPECT_STREQ(SafeObject::GetCopyModeName(-1), "error");
    EXPECT_STREQ(SafeObject::GetUpdateModeName(0), "InvalidUpdateMode");
    EXPECT_STREQ(SafeObject::GetUpdateModeName(1), "ShallowUpdate");
    EXPECT_STREQ(SafeObject::GetUpdateModeName(2), "DeepUpdate");
    EXPECT_STREQ(SafeObject::GetUpdateModeName(3), "error");
    EXPECT_STREQ(SafeObject::GetObjectModeName(0), "ObjectNormal");
    EXPECT_STREQ(SafeObject::GetObjectModeName(1), "ObjectReadOnly");
    EXPECT_STREQ(SafeObject::GetObjectModeName(2), "ObjectGlobal");
    EXPECT_STREQ(SafeObject::GetObjectModeName(3), "ObjectConstant");
    EXPECT_STREQ(SafeObject::GetObjectModeName(4), "error");
}

// A holder of one member, released as a host or tuple releases its entries.
struct Holder {
    MacAddress* m_Member = nullptr;
    // The old member is released before the new one is stored, so member must not be an object
    // this holder already owns. It must not be null either, as it is used at once. The result of
    // TakeOwnership is ignored: when it is refused, the holder merely points at the object and its
    // later release leaves it alone.
    void Set(MacAddress* member)
    {
        SafeObject::ReleaseMember(m_Member, this);
        m_Member = member;
        member->TakeOwnership(this);
    }
    ~Holder() { SafeObject::ReleaseMember(m_Member, this); }
};

TEST(SafeObject, HolderDeletesOnlyWhatItOwns)
{
    MacAddress shared("00:00:00:00:00:01", true);
    Holder other;
    // other is named as owner below but holds no member, so its destructor has nothing to release.
    // shared lives on the stack and must never be deleted.
    other.m_Member = nullptr;
    ASSERT_TRUE(shared.TakeOwnership(&other)); // owned by someone else
    {
        Holder holder;
        holder.Set(&shared);                  // not taken over: already owned
        EXPECT_FALSE(shared.IsOwnedBy(&holder));
        holder.Set(&g_NullMacAddress);        // a constant is never taken over
        EXPECT_EQ(g_NullMacAddress.GetOwner(), nullptr);
        holder.Set(new MacAddress("00:00:00:00:00:02", true)); // owned: deleted with the holder (LeakSanitizer checks)
    }
    // Read after holder has gone: its release changed neither the object nor the owner.
    EXPECT_EQ(shared.GetOwner(), &other);
    EXPECT_EQ(g_NullMacAddress.GetAddressText(), "00:00:00:00:00:00");
}

TEST(SafeObject, CopiesAreUnownedAndAssignmentKeepsTheOwner)
{
    MacAddress owned("00:00:00:00:00:01", true);
    // An owner is just an address used for comparison, so an int will do.
    int holder = 0;
    owned.SetOwner(&holder);
    owned.SetCopyMode(SafeObject::DeepCopy);
    // A copy starts without an owner and without the DeepCopy mode set on its source; otherwise
    // two objects would claim the same holder.
    const MacAddress copy(owned);
    EXPECT_EQ(copy.GetOwner(), nullptr);
    EXPECT_EQ(copy.GetCopyMode(), SafeObject::InvalidCopyMode);

    MacAddress target("00:00:00:00:00:02", true);
    int otherHolder = 0;
    target.SetOwner(&otherHolder);
    // Only the address is taken over. If the owner came along, the holder of target would no
    // longer release it.
    target = owned;
    EXPECT_EQ(target.GetOwner(), &otherHolder);
    EXPECT_EQ(target.GetAddressText(), "00:00:00:00:00:01");
    EXPECT_FALSE(target.IsOwnedBy(nullptr));
}

TEST(StringArray, OwnsIndependentCopies)
{
    StringArray names;
    EXPECT_EQ(names.Add("server"), 0);
    EXPECT_EQ(names.Add("www"), 1);
    EXPECT_EQ(names.GetSize(), 2);

    StringArray copy(names);
    StringArray assigned;
    assigned.Add("old");
    assigned.Copy(names);
    // Changed after both copies were made, so a shared string would show up in them.
    names.SetAt(0, "changed");
    EXPECT_EQ(copy.GetAt(0), "server");
    EXPECT_EQ(assigned.GetSize(), 2);
    EXPECT_EQ(assigned.GetAt(0), "server");
    // Copying onto itself must keep the names; clearing the target first would lose them.
    assigned.Copy(assigned);
    EXPECT_EQ(assigned.GetAt(1), "www");

    EXPECT_EQ(names.GetAt(2), "");
    EXPECT_EQ(names.GetAt(-1), "");
    // Index 2 equals the size: SetAt refuses it rather than growing the array.
    EXPECT_FALSE(names.SetAt(2, "x"));
    names.RemoveAll();
    EXPECT_EQ(names.GetSize(), 0);
    EXPECT_EQ(names.Add("again"), 0);
}

} // namespace
