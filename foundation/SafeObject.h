// SafeObject: the common base of address entries, hosts and tuples. It
// records how an object was made (its copy mode) and which object owns it,
// so that containers and holders delete only what is theirs and never a
// program-wide constant.
#pragma once

#include <cstdint>

class SafeObject {
public:
    // How an object was copied from its model.
    enum CopyMode : std::int32_t {
        InvalidCopyMode = 0,
        ShallowCopy = 1,       // copy the object, share what it points to
        DeepCopy = 2,          // copy the object and what it points to
        NullCopy = 3,          // a program-wide constant: never deleted, never taken over
        PointerAssignment = 4, // no copy: the holder points at the given object
    };
    enum UpdateMode : std::int32_t {
        InvalidUpdateMode = 0,
        ShallowUpdate = 1,
        DeepUpdate = 2,
    };
    enum ObjectMode : std::int32_t {
        ObjectNormal = 0,
        ObjectReadOnly = 1,
        ObjectGlobal = 2,
        ObjectConstant = 3,
    };

    SafeObject() = default;
    explicit SafeObject(std::int32_t copyMode) : m_CopyMode(copyMode) {}
    // A copy is a new object: it has no owner and is never a constant, even
    // when copied from one (so that whoever takes it over may delete it).
    SafeObject(const SafeObject&) {}
    // Assigning a value keeps the object's own mode and owner.
    SafeObject& operator=(const SafeObject&) { return *this; }
    virtual ~SafeObject() = default;

    std::int32_t GetCopyMode() const { return m_CopyMode; }
    void SetCopyMode(std::int32_t copyMode) { m_CopyMode = copyMode; }

    // The owner is any object that holds this one (a host, a tuple, a pool,
    // a range); null when nobody owns it.
    const void* GetOwner() const { return m_Owner; }
    void SetOwner(const void* owner) { m_Owner = owner; }

    // A program-wide constant (copy mode 3).
    bool IsConstant() const { return m_CopyMode == NullCopy; }
    // True when `owner` (not null) owns this object and may delete it.
    bool IsOwnedBy(const void* owner) const { return owner != nullptr && m_Owner == owner && !IsConstant(); }
    // Makes `owner` the owner when the object has none and is not a
    // constant. True when `owner` owns the object afterwards.
    bool TakeOwnership(const void* owner);

    // Deletes `member` when `owner` owns it, and forgets the pointer either
    // way. Shared members and constants are left alone.
    template <typename T>
    static void ReleaseMember(T*& member, const void* owner)
    {
        if (member != nullptr && member->IsOwnedBy(owner))
            delete member;
        member = nullptr;
    }

    // Names of the modes; "error" for any other value.
    static const char* GetCopyModeName(std::int32_t mode);
    static const char* GetUpdateModeName(std::int32_t mode);
    static const char* GetObjectModeName(std::int32_t mode);

private:
    // The owner first: the copy mode then ends the object, and a derived
    // class can put a small field of its own into the padding after it.
    const void* m_Owner = nullptr;
    std::int32_t m_CopyMode = InvalidCopyMode;
};
