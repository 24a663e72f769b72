// CCfgNet: the configuration record of one monitored network interface:
// its name, the MAC address of the adapter that serves it, that adapter's
// position among the adapters found at start-up, a capture switch and the
// interface's report memberships. One row of CFGNETWORK, or one record of
// a configuration archive after the settings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/ReportMembership.h"
#include "platform/DateTime.h"

class CCfgNet {
public:
    static constexpr int kNoAdapter = -1;
    static constexpr int kReportWordCount = ReportMembership::kWordCount;

    CCfgNet() { SetDefaults(); }
    // The defaults, then the source's description, adapter MAC address,
    // column-4 flag, column-5 date, column-7 text, column-6 flag, adapter
    // index and column-12 flag. The name, capture switch, report words and
    // adapter name are not copied; the new flag stays true.
    CCfgNet(const CCfgNet& source);
    // Moves every field (lists hold records by pointer; a vector that moves
    // its records keeps them whole).
    CCfgNet(CCfgNet&&) noexcept = default;
    CCfgNet& operator=(const CCfgNet&) = delete;
    virtual ~CCfgNet() = default;

    void SetDefaults();
    // Every field, the name, report words and new flag included (the edit
    // copy and the undo of a failed store use this).
    void CopyAll(const CCfgNet& source);

    std::string GetName() const { return m_Name; }
    // Every "/" becomes "-".
    void SetName(std::string value);
    std::string GetDescription() const { return m_Description; }
    void SetDescription(std::string value) { m_Description = std::move(value); }
    std::string GetAdapterAddress() const { return m_AdapterAddress; }
    // A text that reads as a MAC address is kept in the one form adapters
    // are compared in: six lower-case two-digit groups joined by ":". Any
    // other text is kept as it is (it matches no adapter).
    void SetAdapterAddress(std::string value);
    int GetAdapterIndex() const { return m_AdapterIndex; }
    void SetAdapterIndex(int value) { m_AdapterIndex = value; }
    std::string GetAdapterName() const { return m_AdapterName; }
    void SetAdapterName(std::string value) { m_AdapterName = std::move(value); }
    bool IsCaptureEnabled() const { return m_CaptureEnabled; }
    void SetCaptureEnabled(bool value) { m_CaptureEnabled = value; }
    bool IsColumn4Flag() const { return m_Column4Flag; }
    void SetColumn4Flag(bool value) { m_Column4Flag = value; }
    platform::OleDateTime GetColumn5Date() const { return m_Column5Date; }
    void SetColumn5Date(const platform::OleDateTime& value) { m_Column5Date = value; }
    bool IsColumn6Flag() const { return m_Column6Flag; }
    void SetColumn6Flag(bool value) { m_Column6Flag = value; }
    std::string GetColumn7Text() const { return m_Column7Text; }
    void SetColumn7Text(std::string value) { m_Column7Text = std::move(value); }
    bool IsColumn12Flag() const { return m_Column12Flag; }
    void SetColumn12Flag(bool value) { m_Column12Flag = value; }
    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }

    // Word 0 to 3; 0 for another index, and a setter with another index
    // changes nothing.
    std::uint32_t GetReportWord(int index) const;
    void SetReportWord(std::uint32_t value, int index);
    // Report id n is bit (n - 1) mod 32 of word (n - 1) / 32, for n from 1
    // to 128; other ids are never members, and setting them changes nothing.
    bool IsReportMember(int reportId) const { return ReportMembership::Test(m_ReportWords, reportId); }
    void SetReportMember(int reportId, bool on) { ReportMembership::Set(m_ReportWords, reportId, on); }

    // Sets the adapter index from the adapters found now: the position of
    // the adapter whose MAC text equals this network's adapter address, or
    // -1 when none does, so that no index from an earlier run stays.
    void MatchAdapter(const std::vector<std::string>& adapterAddresses);

    bool operator==(const CCfgNet& other) const;

private:
    std::string m_AdapterName;
    bool m_CaptureEnabled;
    bool m_Column12Flag;
    ReportMembership::Words m_ReportWords;
    int m_AdapterIndex;
    std::string m_Column7Text;
    bool m_Column6Flag;
    std::string m_Name;
    bool m_New;
    std::string m_Description;
    std::string m_AdapterAddress;
    bool m_Column4Flag;
    platform::OleDateTime m_Column5Date;
};
