// SafeObject: ownership bookkeeping and the names of its modes.
#include "foundation/SafeObject.h"

bool SafeObject::TakeOwnership(const void* owner)
{
    if (owner == nullptr || IsConstant())
        return false;
    // An existing owner is never displaced: once A owns the object, a call for B changes nothing
    // and returns false, while another call for A returns true.
    if (m_Owner == nullptr)
        m_Owner = owner;
    return m_Owner == owner;
}

// Takes a plain integer, so a value outside the enumeration is possible and ends in the default
// case. The result is a string literal, which the caller must not free.
const char* SafeObject::GetCopyModeName(std::int32_t mode)
{
    switch (mode) {
    case InvalidCopyMode:
        return "InvalidCopyMode";
    case ShallowCopy:
        return "ShallowCopy";
    case DeepCopy:
        return "DeepCopy";
    case NullCopy:
        return "NullCopy";
    case PointerAssignment:
        return "PointerAssignment";
    default:
        return "error";
    }
}

const char* SafeObject::GetUpdateModeName(std::int32_t mode)
{
    switch (mode) {
    case InvalidUpdateMode:
        return "InvalidUpdateMode";
    case ShallowUpdate:
        return "ShallowUpdate";
    case DeepUpdate:
        return "DeepUpdate";
    default:
        return "error";
    }
}

// These values are separate from the copy modes: 3 is ObjectConstant here but NullCopy there, and
// IsConstant looks only at the copy mode.
const char* SafeObject::GetObjectModeName(std::int32_t mode)
{
    switch (mode) {
    case ObjectNormal:
        return "ObjectNormal";
    case ObjectReadOnly:
        return "ObjectReadOnly";
    case ObjectGlobal:
        return "ObjectGlobal";
    case ObjectConstant:
        return "ObjectConstant";
    default:
        return "error";
    }
}
