// CCfgEvent: the stored definition of one event: what is measured (kind,
// threshold, sample, measure, direction, protocol filter, schedule, rate
// comparison and baseline) and how a raised event is reported (log groups
// and levels, message, explorer status). CCfgClassEvent, CCfgDeviceEvent and
// CCfgNetworkEvent add the name of the class, device or network that owns
// the event; each is one row of CFGCLASSEVENT, CFGDEVICEEVENT or
// CFGNETWORKEVENT.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/DateTime.h"

class CCfgEvent {
public:
    // The protocol filter: eight words, one bit per row of the protocol
    // table. Every word 0 means "All Packets". The word order is stored.
    static constexpr int kFilterWordCount = 8;
    static constexpr int kFilterBitsPerWord = 32;

    // Direction, measure and explorer status values.
    static constexpr int kDirectionReceived = 0;
    static constexpr int kDirectionTransmitted = 1;
    static constexpr int kDirectionBoth = 2;
    static constexpr int kMeasurePackets = 0;
    static constexpr int kMeasureBytes = 1;
    static constexpr int kStatusUpdateNone = 0;
    static constexpr int kStatusUpdateOk = 1;
    static constexpr int kStatusUpdateWarning = 2;
    static constexpr int kStatusUpdateFault = 3;

    CCfgEvent() { SetDefaults(); }
    CCfgEvent& operator=(const CCfgEvent&) = delete;
    virtual ~CCfgEvent() = default;

    void SetDefaults();
    // Every event field of `source`, the filter words and the new flag
    // included. An owner name is not an event field: it stays as it is.
    void CopyFrom(const CCfgEvent& source);

    int GetKind() const { return m_Kind; }
    void SetKind(int value) { m_Kind = value; }
    platform::OleDateTime GetSampleTime() const { return m_SampleTime; }
    void SetSampleTime(const platform::OleDateTime& value) { m_SampleTime = value; }
    int GetMeasure() const { return m_Measure; }
    void SetMeasure(int value) { m_Measure = value; }
    platform::OleDateTime GetFrequency() const { return m_Frequency; }
    void SetFrequency(const platform::OleDateTime& value) { m_Frequency = value; }
    int GetThreshold() const { return m_Threshold; }
    void SetThreshold(int value) { m_Threshold = value; }
    int GetCount() const { return m_Count; }
    void SetCount(int value) { m_Count = value; }
    int GetFilterOption() const { return m_FilterOption; }
    void SetFilterOption(int value) { m_FilterOption = value; }
    int GetDirection() const { return m_Direction; }
    void SetDirection(int value) { m_Direction = value; }
    int GetStatusUpdate() const { return m_StatusUpdate; }
    void SetStatusUpdate(int value) { m_StatusUpdate = value; }
    int GetSpareValue15() const { return m_SpareValue15; }
    void SetSpareValue15(int value) { m_SpareValue15 = value; }
    platform::OleDateTime GetCompareTime() const { return m_CompareTime; }
    void SetCompareTime(const platform::OleDateTime& value) { m_CompareTime = value; }
    int GetUtilizationBasis() const { return m_UtilizationBasis; }
    void SetUtilizationBasis(int value) { m_UtilizationBasis = value; }
    int GetSpareValue18() const { return m_SpareValue18; }
    void SetSpareValue18(int value) { m_SpareValue18 = value; }
    int GetBaselineMode() const { return m_BaselineMode; }
    void SetBaselineMode(int value) { m_BaselineMode = value; }
    platform::OleDateTime GetBaselineTime() const { return m_BaselineTime; }
    void SetBaselineTime(const platform::OleDateTime& value) { m_BaselineTime = value; }
    std::string GetPrimaryGroup() const { return m_PrimaryGroup; }
    void SetPrimaryGroup(std::string value) { m_PrimaryGroup = std::move(value); }
    std::string GetPrimaryLevel() const { return m_PrimaryLevel; }
    void SetPrimaryLevel(std::string value) { m_PrimaryLevel = std::move(value); }
    std::string GetSecondaryGroup() const { return m_SecondaryGroup; }
    void SetSecondaryGroup(std::string value) { m_SecondaryGroup = std::move(value); }
    std::string GetSecondaryLevel() const { return m_SecondaryLevel; }
    void SetSecondaryLevel(std::string value) { m_SecondaryLevel = std::move(value); }
    std::string GetMessageText() const { return m_Message; }
    void SetMessageText(std::string value) { m_Message = std::move(value); }
    bool IsResetWhenNormal() const { return m_ResetWhenNormal; }
    void SetResetWhenNormal(bool value) { m_ResetWhenNormal = value; }
    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }

    // Word 0 to 7; 0 for another index, and a setter with another index
    // changes nothing.
    std::uint32_t GetFilterMask(int index) const;
    void SetFilterMask(int index, std::uint32_t word);
    // Bit 0 to 31 of word 0 to 7; false, or nothing done, outside those.
    bool IsFilterBitSet(int index, int bit) const;
    void SetFilterBit(int index, int bit, bool on);

    // The explorer item status an event's status update sets: 1 -> 2 (OK),
    // 2 -> 3 (Warning), 3 -> 4 (Fault), anything else 0 (none).
    static int StatusUpdateToItemStatus(int statusUpdate);

    // Every event field, the new flag included, compared exactly (dates by
    // status and value).
    bool EventFieldsEqual(const CCfgEvent& other) const;

protected:
    CCfgEvent(const CCfgEvent&) = default;

private:
    std::string m_SecondaryLevel;
    std::array<std::uint32_t, kFilterWordCount> m_FilterWords;
    bool m_ResetWhenNormal;
    std::string m_Message;
    std::string m_SecondaryGroup;
    std::string m_PrimaryGroup;
    std::string m_PrimaryLevel;
    int m_Threshold;
    int m_Kind;
    platform::OleDateTime m_SampleTime;
    int m_Measure;
    platform::OleDateTime m_Frequency;
    int m_Count;
    int m_FilterOption;
    int m_Direction;
    int m_StatusUpdate;
    int m_SpareValue15;
    platform::OleDateTime m_CompareTime;
    int m_UtilizationBasis;
    int m_SpareValue18;
    int m_BaselineMode;
    platform::OleDateTime m_BaselineTime;
    bool m_New;
};

// An event and the name of the object that owns it. The copy takes the
// source's event fields (new flag included) and its owner name.
template <class Derived>
class CCfgOwnedEvent : public CCfgEvent {
public:
    CCfgOwnedEvent() = default;
    CCfgOwnedEvent(const CCfgOwnedEvent& source) : CCfgEvent()
    {
        CopyFrom(source);
        m_OwnerName = source.m_OwnerName;
    }
    ~CCfgOwnedEvent() override = default;

    std::string GetOwnerName() const { return m_OwnerName; }
    // Stored as given: the owner's name is already in its stored form.
    void SetOwnerName(std::string value) { m_OwnerName = std::move(value); }

    friend bool operator==(const Derived& a, const Derived& b)
    {
        return a.GetOwnerName() == b.GetOwnerName() && a.EventFieldsEqual(b);
    }

protected:
    std::string m_OwnerName;
};

// An event of a device class (CFGCLASSEVENT, owner column CLASSNAME).
class CCfgClassEvent : public CCfgOwnedEvent<CCfgClassEvent> {
public:
    CCfgClassEvent() = default;
    CCfgClassEvent(const CCfgClassEvent&) = default;
    ~CCfgClassEvent() override = default;
};

// An event of one device (CFGDEVICEEVENT, owner column DEVICENAME).
class CCfgDeviceEvent : public CCfgOwnedEvent<CCfgDeviceEvent> {
public:
    CCfgDeviceEvent() = default;
    CCfgDeviceEvent(const CCfgDeviceEvent&) = default;
    // A device's event made from any event (a class event applied to a
    // device): the event fields of `event` and `deviceName` as owner.
    CCfgDeviceEvent(const CCfgEvent& event, std::string deviceName)
    {
        CopyFrom(event);
        m_OwnerName = std::move(deviceName);
    }
    ~CCfgDeviceEvent() override = default;
};

// An event of a network interface (CFGNETWORKEVENT, owner column
// NETWORKNAME).
class CCfgNetworkEvent : public CCfgOwnedEvent<CCfgNetworkEvent> {
public:
    CCfgNetworkEvent() = default;
    CCfgNetworkEvent(const CCfgNetworkEvent&) = default;
    ~CCfgNetworkEvent() override = default;
};
