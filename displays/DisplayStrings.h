// DisplayStrings: the numbers, in the program's string table, of the texts
// the display windows show, print and write. Each number is named here once,
// for every file of the displays.
#pragma once

// Window captions.
inline constexpr unsigned kStringNetworkViewCaption = 10;
inline constexpr unsigned kStringDeviceViewCaption = 491;
inline constexpr unsigned kStringClassViewCaption = 506;

// Tab captions of the device and network windows.
inline constexpr unsigned kStringSummaryTab = 122;
inline constexpr unsigned kStringTrendsTab = 123;
inline constexpr unsigned kStringProtocolsTab = 124;
inline constexpr unsigned kStringConversationsTab = 125;
inline constexpr unsigned kStringLogTab = 127;
inline constexpr unsigned kStringLayoutTab = 616;

// Words and labels.
inline constexpr unsigned kStringDevice = 109;
inline constexpr unsigned kStringSettings = 143;
inline constexpr unsigned kStringPacketsOut = 239;
inline constexpr unsigned kStringPacketsIn = 240;
inline constexpr unsigned kStringBytesOut = 241;
inline constexpr unsigned kStringBytesIn = 242;
inline constexpr unsigned kStringDataItem = 347;
inline constexpr unsigned kStringCurrent = 348;
inline constexpr unsigned kStringTotal = 349;
inline constexpr unsigned kStringPackets = 352;
inline constexpr unsigned kStringBytes = 353;
inline constexpr unsigned kStringBandwidth = 359;
inline constexpr unsigned kStringFiveMinutes = 364;
inline constexpr unsigned kStringOneHour = 365;
inline constexpr unsigned kStringEightHours = 366;
inline constexpr unsigned kStringBlankColumn = 605;
inline constexpr unsigned kStringBitmapFilter = 617;

// The trend legend's branches and its test time.
inline constexpr unsigned kStringDevices = 621;
inline constexpr unsigned kStringPacketSizes = 622;
inline constexpr unsigned kStringActiveTest = 623;
inline constexpr unsigned kStringTestTime = 624;

// The summary tree's rows and columns.
inline constexpr unsigned kStringTreeBandwidth = 626;
inline constexpr unsigned kStringTreeTopHosts = 627;
inline constexpr unsigned kStringTreeTopProtocols = 628;
inline constexpr unsigned kStringTreePercent = 631;
inline constexpr unsigned kStringTreeBytes = 632;
inline constexpr unsigned kStringTreePackets = 633;
inline constexpr unsigned kStringTreeEvents = 634;
inline constexpr unsigned kStringTreeActiveTest = 635;
inline constexpr unsigned kStringTreeCurrentSample = 636;
inline constexpr unsigned kStringTreeTotalBytes = 637;
inline constexpr unsigned kStringTreeTotalPackets = 638;
inline constexpr unsigned kStringTreeCurrentBytes = 639;
inline constexpr unsigned kStringTreeNotConfigured = 647;

// The trend's period caption, by the length of the period.
inline constexpr unsigned kStringPeriodHoursLong = 640;
inline constexpr unsigned kStringPeriodHours = 641;
inline constexpr unsigned kStringPeriodMinutesLong = 642;
inline constexpr unsigned kStringPeriodMinutes = 645;
inline constexpr unsigned kStringPeriodSeconds = 646;

// The first lines of the data log files.
inline constexpr unsigned kStringSummaryHeader = 613;
inline constexpr unsigned kStringConversationHeader = 614;
inline constexpr unsigned kStringProtocolHeader = 615;

// Messages.
inline constexpr unsigned kStringDeviceNotFound = 146;
inline constexpr unsigned kStringNameInUse = 193;
inline constexpr unsigned kStringSampleRateZero = 246;
inline constexpr unsigned kStringReviewZero = 247;
inline constexpr unsigned kStringRateNotBelowReview = 248;
inline constexpr unsigned kStringCannotResolveIp = 276;
inline constexpr unsigned kStringCannotIdentifyAddress = 289;
inline constexpr unsigned kStringAxisZero = 385;
inline constexpr unsigned kStringNoDomainSummaryNames = 581;
inline constexpr unsigned kStringNameInUseView = 592;
inline constexpr unsigned kStringTooManySamples = 3296;
