// ProtocolTable: the fixed protocol rows, the auxiliary rows and the look-ups
// that find a row from a number below a parent.
#include "capture/decode/ProtocolTable.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Layer, number, string id, group, bit, parent, reserved, flags, alias, text.
constexpr ProtocolTableRow kRows[kProtocolTableRowCount + 1] = {
    {6, 1, 11, 0, 0, 200, 0, 0x1, 0, "Ethernet"}, // 0
    {6, 2, 426, 0, 2, 200, 0, 0x1, 0, "Token Ring"}, // 1
    {6, 3, 427, 0, 3, 200, 0, 0x1, 0, "ARCnet"}, // 2
    {5, 0x0600, 12, 0, 16, 0, 0, 0x0, 0, "IDP (Interdependent Datagram Protocol)"}, // 3
    {5, 0x0800, 13, 0, 17, 0, 0, 0x1, 0, "IP (Internet Protocol)"}, // 4
    {5, 0x0805, 14, 0, 18, 0, 0, 0x0, 0, "X.25"}, // 5
    {5, 0x0BAD, 8, 0, 20, 0, 0, 0x100, 146, "Banyan VINES"}, // 6
    {5, 0x0BAE, 8, 0, 22, 0, 0, 0x100, 146, "Banyan VINES"}, // 7
    {5, 0x0BAF, 8, 0, 23, 0, 0, 0x100, 146, "Banyan VINES"}, // 8
    {5, 0x6004, 9, 0, 24, 0, 0, 0x0, 0, "LAT (DEC Local Area Transport)"}, // 9
    {5, 0x0806, 7, 0, 25, 0, 0, 0x1, 0, "ARP (Address Resolution Protocol)"}, // 10
    {5, 0x8137, 15, 0, 21, 0, 0, 0x101, 147, "IPX (Novell Internet Packet eXchange)"}, // 11
    {5, 0x8138, 15, 0, 26, 0, 0, 0x101, 147, "IPX (Novell Internet Packet eXchange)"}, // 12
    {5, 0x86DD, 16, 0, 27, 0, 0, 0x0, 0, "IPv6 (Internet Protocol version 6)"}, // 13
    {5, 0x9000, 17, 0, 28, 0, 0, 0x0, 0, "Loopback"}, // 14
    {5, 0xFF18, 18, 0, 29, 0, 0, 0x1, 0, "NetBIOS data"}, // 15
    {5, 0x809B, 19, 0, 30, 0, 0, 0x0, 0, "AT (AppleTalk)"}, // 16
    {5, 0x80F3, 20, 0, 31, 0, 0, 0x0, 0, "AT-ARP (AppleTalk Address Resolution Protocol)"}, // 17
    {4, 1, 21, 1, 0, 4, 0, 0x1, 0, "ICMP (Internet Control Message Protocol)"}, // 18
    {4, 2, 22, 1, 1, 4, 0, 0x0, 0, "IGMP (Internet Gateway Message Protocol)"}, // 19
    {4, 3, 23, 1, 2, 4, 0, 0x0, 0, "GGP (Gateway-to-Gateway Protocol)"}, // 20
    {4, 6, 24, 1, 3, 4, 0, 0x1, 0, "TCP (Transport Control Protocol)"}, // 21
    {4, 8, 25, 1, 4, 4, 0, 0x0, 0, "EGP (Exterior Gateway Protocol)"}, // 22
    {4, 17, 26, 1, 5, 4, 0, 0x1, 0, "UDP (User Datagram Protocol)"}, // 23
    {4, 41, 27, 1, 6, 4, 0, 0x0, 0, "IPv6 (Internet Protocol version 6)"}, // 24
    {4, 43, 28, 1, 7, 13, 0, 0x0, 0, "IPv6 Routing"}, // 25
    {4, 44, 29, 1, 8, 13, 0, 0x0, 0, "IPv6 Fragment"}, // 26
    {4, 51, 30, 1, 9, 13, 0, 0x0, 0, "IPv6 Authorization"}, // 27
    {4, 255, 31, 1, 10, 13, 0, 0x100, 152, "(other Transport layer protocols)"}, // 28
    {4, 83, 32, 1, 11, 146, 0, 0x0, 0, "Banyan VINES"}, // 29
    {4, 255, 31, 1, 12, 146, 0, 0x100, 152, "(other Transport layer protocols)"}, // 30
    {4, 277, 33, 1, 13, 147, 0, 0x1, 0, "SPX (Novell Sequenced Packet eXchange)"}, // 31
    {4, 255, 31, 1, 14, 147, 0, 0x101, 152, "(other Transport layer protocols)"}, // 32
    {4, 258, 438, 1, 17, 10, 0, 0x1, 0, "ARP Reply"}, // 33
    {3, 7, 34, 2, 0, 21, 0, 0x0, 0, "Echo"}, // 34
    {3, 5, 35, 2, 2, 21, 0, 0x0, 0, "RJE (Remote Job Entry)"}, // 35
    {3, 9, 36, 2, 4, 21, 0, 0x0, 0, "Discard"}, // 36
    {3, 11, 37, 2, 6, 21, 0, 0x0, 0, "SYSTAT (Uptime)"}, // 37
    {3, 13, 38, 2, 8, 21, 0, 0x0, 0, "Daytime"}, // 38
    {3, 17, 39, 2, 10, 21, 0, 0x0, 0, "QOTD (quote-of-the-day)"}, // 39
    {3, 19, 40, 2, 12, 21, 0, 0x0, 0, "CHARGEN (character generator)"}, // 40
    {3, 21, 41, 2, 14, 21, 0, 0x100, 148, "FTP (File Transfer Protocol)"}, // 41
    {3, 20, 503, 2, 16, 21, 0, 0x100, 149, "FTP (File Transfer Protocol) data channel"}, // 42
    {3, 23, 42, 2, 18, 21, 0, 0x1, 0, "TELNET"}, // 43
    {3, 25, 43, 2, 20, 21, 0, 0x1, 0, "SMTP (Simple Mail Transport Protocol)"}, // 44
    {3, 37, 44, 2, 22, 21, 0, 0x0, 0, "TIME (time-of-day)"}, // 45
    {3, 43, 45, 2, 24, 21, 0, 0x0, 0, "WHOIS"}, // 46
    {3, 53, 46, 2, 26, 21, 0, 0x1, 0, "DNS (Domain Name Service)"}, // 47
    {3, 67, 47, 2, 28, 21, 0, 0x0, 0, "BOOTP/DHCP (server)"}, // 48
    {3, 68, 48, 2, 30, 21, 0, 0x0, 0, "BOOTP/DHCP (client)"}, // 49
    {3, 69, 49, 3, 0, 21, 0, 0x1, 0, "TFTP (Trivial File Transfer Protocol)"}, // 50
    {3, 70, 50, 3, 2, 21, 0, 0x1, 0, "Gopher"}, // 51
    {3, 79, 51, 3, 4, 21, 0, 0x1, 0, "Finger"}, // 52
    {3, 80, 52, 3, 6, 21, 0, 0x1, 0, "HTTP (HyperText Transfer Protocol)"}, // 53
    {3, 109, 53, 3, 8, 21, 0, 0x0, 0, "POP2 (Post Office Protocol v2)"}, // 54
    {3, 110, 54, 3, 10, 21, 0, 0x1, 0, "POP3 (Post Office Protocol v3)"}, // 55
    {3, 111, 55, 3, 12, 21, 0, 0x0, 0, "RPC (Sun Remote Procedure Call)"}, // 56
    {3, 119, 56, 3, 14, 21, 0, 0x1, 0, "NNTP (Network News Transfer Protocol)"}, // 57
    {3, 123, 57, 3, 16, 21, 0, 0x0, 0, "NTP (Network Time Protocol)"}, // 58
    {3, 143, 58, 3, 18, 21, 0, 0x1, 0, "IMAP2 (Interim Message Access Protocol v2)"}, // 59
    {3, 161, 59, 3, 20, 21, 0, 0x0, 0, "SNMP (Simple Network Management Protocol)"}, // 60
    {3, 162, 81, 3, 22, 21, 0, 0x0, 0, "SNMP Trap"}, // 61
    {3, 179, 60, 3, 24, 21, 0, 0x0, 0, "BGP (Border Gateway Protocol)"}, // 62
    {3, 194, 61, 3, 26, 21, 0, 0x1, 0, "IRC (Internet Relay Chat)"}, // 63
    {3, 512, 72, 3, 28, 21, 0, 0x0, 0, "REXEC (Unix Remote Process Execution)"}, // 64
    {3, 513, 73, 3, 29, 21, 0, 0x0, 0, "RLOGIN (Unix Remote Login)"}, // 65
    {3, 514, 74, 3, 30, 21, 0, 0x0, 0, "RCMD (Unix Remote Command)"}, // 66
    {3, 512, 75, 3, 31, 23, 0, 0x0, 0, "BIFF (Unix mail notification)"}, // 67
    {3, 513, 76, 4, 0, 23, 0, 0x0, 0, "WHO (Unix who)"}, // 68
    {3, 514, 77, 4, 1, 23, 0, 0x0, 0, "SYSLOG (Unix system logging)"}, // 69
    {3, 201, 62, 4, 2, 21, 0, 0x0, 0, "AT-RTMP (AppleTalk Routing Maintenance Protocol)"}, // 70
    {3, 202, 82, 4, 4, 21, 0, 0x0, 0, "AT-NBP (AppleTalk)"}, // 71
    {3, 204, 63, 4, 6, 21, 0, 0x0, 0, "AT-ECHO (AppleTalk Echo)"}, // 72
    {3, 206, 64, 4, 8, 21, 0, 0x0, 0, "AT-ZIS (AppleTalk Zone Information Service)"}, // 73
    {3, 213, 65, 4, 10, 21, 0, 0x1, 0, "IPX (Novell Internet Packet eXchange)"}, // 74
    {3, 220, 66, 4, 12, 21, 0, 0x1, 0, "IMAP (Internet Mail Access Protocol)"}, // 75
    {3, 515, 67, 4, 14, 21, 0, 0x0, 0, "LPR (Unix print spooler)"}, // 76
    {3, 517, 68, 4, 16, 21, 0, 0x0, 0, "TALK"}, // 77
    {3, 525, 70, 4, 18, 21, 0, 0x0, 0, "TIMED (time service) "}, // 78
    {3, 533, 71, 4, 20, 21, 0, 0x0, 0, "NETWALL (network broadcast)"}, // 79
    {3, 0xE1FF, 83, 4, 22, 15, 0, 0x0, 0, "NetBIOS"}, // 80
    {2, 1, 79, 5, 0, 56, 0, 0x0, 0, "NFS (Network File System)"}, // 81
    {2, 0, 78, 5, 1, 56, 0, 0x100, 154, "(other Presentation layer protocols)"}, // 82
    {2, 2, 80, 5, 4, 80, 0, 0x0, 0, "SMB (NetBIOS Server Message Block)"}, // 83
    {2, 0, 78, 5, 5, 80, 0, 0x100, 154, "(other Presentation layer protocols)"}, // 84
    {6, 4, 428, 0, 4, 200, 0, 0x1, 0, "FDDI"}, // 85
    {6, 5, 429, 0, 5, 200, 0, 0x1, 0, "unknown WAN"}, // 86
    {6, 6, 430, 0, 6, 200, 0, 0x1, 0, "HDLC"}, // 87
    {6, 7, 431, 0, 7, 200, 0, 0x1, 0, "SDLC"}, // 88
    {6, 8, 432, 0, 8, 200, 0, 0x1, 0, "LAPB"}, // 89
    {6, 9, 433, 0, 9, 200, 0, 0x1, 0, "LAPD"}, // 90
    {6, 10, 434, 0, 10, 200, 0, 0x1, 0, "Frame Relay"}, // 91
    {6, 11, 435, 0, 11, 200, 0, 0x1, 0, "PPP (Point-to-Point Protocol)"}, // 92
    {6, 12, 436, 0, 12, 200, 0, 0x1, 0, "SLIP (Serial Line IP)"}, // 93
    {6, 0, 500, 0, 1, 200, 0, 0x101, 150, "(other Data Link layer protocols)"}, // 94
    {4, 257, 437, 1, 16, 10, 0, 0x1, 0, "ARP Request"}, // 95
    {4, 259, 439, 1, 18, 10, 0, 0x1, 0, "ARP Reverse Request"}, // 96
    {4, 260, 440, 1, 19, 10, 0, 0x1, 0, "ARP Reverse Reply"}, // 97
    {4, 261, 441, 1, 20, 10, 0, 0x1, 0, "ARP Dynamic Reverse Request"}, // 98
    {4, 262, 442, 1, 21, 10, 0, 0x1, 0, "ARP Dynamic Reverse Reply"}, // 99
    {4, 263, 443, 1, 22, 10, 0, 0x1, 0, "ARP Dynamic Reverse Error"}, // 100
    {4, 264, 444, 1, 23, 10, 0, 0x1, 0, "ARP Inverse Request"}, // 101
    {4, 265, 445, 1, 24, 10, 0, 0x1, 0, "ARP Inverse Reply"}, // 102
    {4, 266, 446, 1, 25, 10, 0, 0x1, 0, "ARP Negative Acknowledge"}, // 103
    {4, 272, 447, 1, 26, 147, 0, 0x1, 0, "IPX Unknown"}, // 104
    {4, 273, 448, 1, 27, 147, 0, 0x1, 0, "IPX Routing Information"}, // 105
    {4, 274, 449, 1, 28, 147, 0, 0x1, 0, "IPX Echo"}, // 106
    {4, 275, 450, 1, 29, 147, 0, 0x1, 0, "IPX Error"}, // 107
    {4, 276, 451, 1, 30, 147, 0, 0x1, 0, "IPX PEP (Packet Exchange Protocol)"}, // 108
    {4, 277, 452, 1, 31, 147, 0, 0x1, 0, "IPX SPX (Sequenced Packet eXchange)"}, // 109
    {4, 288, 453, 4, 23, 147, 0, 0x1, 0, "IPX Experimental"}, // 110
    {4, 289, 454, 4, 24, 147, 0, 0x1, 0, "IPX NCP (Netware Core Protocol)"}, // 111
    {4, 292, 455, 4, 25, 147, 0, 0x1, 0, "IPX encapsulated NetBIOS data"}, // 112
    {4, 336, 456, 4, 26, 15, 0, 0x1, 0, "NetBEUI"}, // 113
    {4, 255, 31, 1, 15, 4, 0, 0x101, 152, "(other Transport layer protocols)"}, // 114
    {3, 137, 457, 4, 27, 21, 0, 0x1, 0, "IP encapsulated NetBIOS NMP (Name Management Protocol)"}, // 115
    {3, 138, 458, 4, 29, 21, 0, 0x1, 0, "IP encapsulated NetBIOS UDP (User Datagram Protocol)"}, // 116
    {3, 139, 459, 5, 26, 23, 0, 0x1, 0, "IP encapsulated NetBIOS SMP (Session Management Protocol)"}, // 117
    {3, 518, 69, 5, 27, 21, 0, 0x1, 0, "NTALK (new talk)"}, // 118
    {3, 0xE000, 461, 5, 29, 18, 0, 0x1, 0, "ICMP Echo Reply"}, // 119
    {3, 0xE003, 462, 5, 30, 18, 0, 0x1, 0, "ICMP Destination Unreachable"}, // 120
    {3, 0xE004, 463, 5, 31, 18, 0, 0x1, 0, "ICMP Source Quench"}, // 121
    {3, 0xE005, 464, 5, 6, 18, 0, 0x1, 0, "ICMP Redirect"}, // 122
    {3, 0xE006, 465, 5, 7, 18, 0, 0x1, 0, "ICMP Alternate Host Address"}, // 123
    {3, 0xE008, 466, 5, 8, 18, 0, 0x1, 0, "ICMP Echo"}, // 124
    {3, 0xE009, 467, 5, 9, 18, 0, 0x1, 0, "ICMP Router Advertisement"}, // 125
    {3, 0xE00A, 468, 5, 10, 18, 0, 0x1, 0, "ICMP Router Selection"}, // 126
    {3, 0xE00B, 469, 5, 11, 18, 0, 0x1, 0, "ICMP Time Exceeded"}, // 127
    {3, 0xE00C, 470, 5, 12, 18, 0, 0x1, 0, "ICMP Parameter Problem"}, // 128
    {3, 0xE00D, 471, 5, 13, 18, 0, 0x1, 0, "ICMP Timestamp"}, // 129
    {3, 0xE00E, 472, 5, 14, 18, 0, 0x1, 0, "ICMP Timestamp Reply"}, // 130
    {3, 0xE00F, 473, 5, 15, 18, 0, 0x1, 0, "ICMP Information Request"}, // 131
    {3, 0xE010, 474, 5, 16, 18, 0, 0x1, 0, "ICMP Information Reply"}, // 132
    {3, 0xE011, 475, 5, 17, 18, 0, 0x1, 0, "ICMP Address Mask Request"}, // 133
    {3, 0xE012, 476, 5, 18, 18, 0, 0x1, 0, "ICMP Address Mask Reply"}, // 134
    {3, 0xE01E, 477, 5, 19, 18, 0, 0x1, 0, "ICMP Trace Route"}, // 135
    {3, 0xE01F, 478, 5, 20, 18, 0, 0x1, 0, "ICMP Datagram Conversion Error"}, // 136
    {3, 0xE020, 479, 5, 21, 18, 0, 0x1, 0, "ICMP Mobile Host Redirect"}, // 137
    {3, 0xE021, 480, 5, 22, 18, 0, 0x1, 0, "ICMP IPv6 Where-Are-You"}, // 138
    {3, 0xE022, 481, 5, 23, 18, 0, 0x1, 0, "ICMP IPv6 I-Am-Here"}, // 139
    {3, 0xE023, 482, 5, 24, 18, 0, 0x1, 0, "ICMP Mobile Registration Request"}, // 140
    {3, 0xE024, 483, 5, 25, 18, 0, 0x1, 0, "ICMP Mobile Registration Reply"}, // 141
    {5, 0xFF19, 403, 5, 28, 0, 0, 0x1, 0, "NetBIOS control"}, // 142
    {5, 0, 501, 6, 0, 0, 0, 0x100, 151, "(other Network layer protocols)"}, // 143
    {3, 0, 495, 6, 1, 4, 0, 0x100, 153, "(other Session layer protocols)"}, // 144
    {1, 0, 499, 6, 2, 4, 0, 0x100, 155, "(other Application layer protocols)"}, // 145
    {5, 0x0BAD, 8, 6, 3, 0, 0, 0x0, 0, "Banyan VINES"}, // 146
    {5, 0x8137, 15, 6, 4, 0, 0, 0x1, 0, "IPX (Novell Internet Packet eXchange)"}, // 147
    {3, 21, 41, 6, 5, 21, 0, 0x1, 0, "FTP (File Transfer Protocol)"}, // 148
    {3, 20, 503, 6, 6, 21, 0, 0x1, 0, "FTP (File Transfer Protocol) data channel"}, // 149
    {6, 0, 500, 6, 7, 200, 0, 0x1, 0, "(other Data Link layer protocols)"}, // 150
    {5, 0, 501, 6, 8, 150, 0, 0x1, 0, "(other Network layer protocols)"}, // 151
    {4, 255, 31, 6, 9, 151, 0, 0x1, 0, "(other Transport layer protocols)"}, // 152
    {3, 0, 495, 6, 10, 152, 0, 0x1, 0, "(other Session layer protocols)"}, // 153
    {2, 0, 78, 6, 11, 153, 0, 0x1, 0, "(other Presentation layer protocols)"}, // 154
    {1, 0, 499, 6, 12, 154, 0, 0x1, 0, "(other Application layer protocols)"}, // 155
    {6, 13, 435, 6, 13, 200, 0, 0x1, 0, "PPP (Point-to-Point Protocol)"}, // 156
    {6, 14, 507, 6, 14, 200, 0, 0x1, 0, "IrDA (infrared port)"}, // 157
    {2, 256, 522, 6, 15, 47, 0, 0x1, 0, "DNS QUERY"}, // 158
    {2, 257, 523, 6, 16, 47, 0, 0x1, 0, "DNS IQUERY"}, // 159
    {2, 258, 524, 6, 17, 47, 0, 0x1, 0, "DNS STATUS"}, // 160
    {2, 272, 525, 6, 18, 47, 0, 0x1, 0, "DNS unknown opcode"}, // 161
    {4, 336, 526, 6, 19, 15, 0, 0x1, 0, "NetBIOS unknown"}, // 162
    {4, 337, 527, 6, 20, 15, 0, 0x1, 0, "NetBIOS NMP (Name Management Protocol)"}, // 163
    {4, 338, 528, 6, 21, 15, 0, 0x1, 0, "NetBIOS UDP (User Datagram Protocol)"}, // 164
    {4, 339, 529, 6, 22, 15, 0, 0x1, 0, "NetBIOS DMP (Diagnostic and Monitoring Protocol)"}, // 165
    {4, 340, 530, 6, 23, 15, 0, 0x1, 0, "NetBIOS SMP (Session Management Protocol)"}, // 166
    {3, 0xE1FF, 531, 6, 24, 162, 0, 0x1, 0, "NetBIOS unknown"}, // 167
    {3, 0xE100, 532, 6, 25, 163, 0, 0x1, 0, "NetBIOS NMP ADD_GROUP_NAME_QUERY"}, // 168
    {3, 0xE101, 533, 6, 26, 163, 0, 0x1, 0, "NetBIOS NMP ADD_NAME_QUERY"}, // 169
    {3, 0xE10D, 534, 6, 27, 163, 0, 0x1, 0, "NetBIOS NMP ADD_NAME_RESPONSE"}, // 170
    {3, 0xE102, 535, 6, 28, 163, 0, 0x1, 0, "NetBIOS NMP NAME_IN_CONFLICT"}, // 171
    {3, 0xE108, 536, 6, 29, 164, 0, 0x1, 0, "NetBIOS UDP DATAGRAM"}, // 172
    {3, 0xE109, 537, 6, 30, 164, 0, 0x1, 0, "NetBIOS UDP DATAGRAM_BROADCAST"}, // 173
    {3, 0xE103, 538, 6, 31, 165, 0, 0x1, 0, "NetBIOS DMP STATUS_QUERY"}, // 174
    {3, 0xE10F, 539, 7, 0, 165, 0, 0x1, 0, "NetBIOS DMP STATUS_RESPONSE"}, // 175
    {3, 0xE107, 540, 7, 1, 165, 0, 0x1, 0, "NetBIOS DMP TERMINATE_TRACE"}, // 176
    {3, 0xE113, 541, 7, 2, 165, 0, 0x1, 0, "NetBIOS DMP TERMINATE_TRACE"}, // 177
    {3, 0xE10A, 542, 7, 3, 166, 0, 0x1, 0, "NetBIOS SMP NAME_QUERY"}, // 178
    {3, 0xE10E, 543, 7, 4, 166, 0, 0x1, 0, "NetBIOS SMP NAME_RECOGNIZED"}, // 179
    {3, 0xE11F, 544, 7, 5, 166, 0, 0x1, 0, "NetBIOS SMP SESSION_ALIVE"}, // 180
    {3, 0xE117, 545, 7, 6, 166, 0, 0x1, 0, "NetBIOS SMP SESSION_CONFIRM"}, // 181
    {3, 0xE118, 546, 7, 7, 166, 0, 0x1, 0, "NetBIOS SMP SESSION_END"}, // 182
    {3, 0xE119, 547, 7, 8, 166, 0, 0x1, 0, "NetBIOS SMP SESSION_INITIALIZE"}, // 183
    {3, 0xE114, 548, 7, 9, 166, 0, 0x1, 0, "NetBIOS SMP DATA_ACK"}, // 184
    {3, 0xE115, 549, 7, 10, 166, 0, 0x1, 0, "NetBIOS SMP DATA_FIRST_MIDDLE"}, // 185
    {3, 0xE116, 550, 7, 11, 166, 0, 0x1, 0, "NetBIOS SMP DATA_ONLY_LAST"}, // 186
    {3, 0xE11A, 551, 7, 12, 166, 0, 0x1, 0, "NetBIOS SMP NO_RECEIVE"}, // 187
    {3, 0xE11B, 552, 7, 13, 166, 0, 0x1, 0, "NetBIOS SMP RECEIVE_OUTSTANDING"}, // 188
    {3, 0xE11C, 553, 7, 14, 166, 0, 0x1, 0, "NetBIOS SMP RECEIVE_CONTINUE"}, // 189
    {3, 396, 554, 7, 15, 21, 0, 0x1, 0, "IP encapsulated IPX (Novell Internet Packet eXchange)"}, // 190
    {3, 443, 555, 7, 16, 21, 0, 0x1, 0, "HTTPS (secure HyperText Transfer Protocol)"}, // 191
    {3, 0x1B9E, 32784, 7, 17, 21, 0, 0x1, 0, "RealServer (RealAudio/RealVideo)"}, // 192
    {3, 554, 580, 7, 18, 21, 0, 0x1, 0, "RealServer RTSP (Real Time Stream Control Protocol)"}, // 193
    {3, 135, 584, 7, 19, 21, 0, 0x1, 0, "DCOM (RPC End Point Mapping for Distributed COM)"}, // 194
    {3, 0x06DB, 585, 7, 20, 21, 0, 0x1, 0, "Windows Media Player"}, // 195
    {3, 389, 586, 7, 21, 21, 0, 0x1, 0, "LDAP (Lightweight Directory Access Protocol"}, // 196
    {3, 1433, 587, 7, 22, 21, 0, 0x1, 0, "SQL Server"}, // 197
    {0, 0, 0, 0, 0, 0, 0, 0, 0, ""}, // end of the table
};

// Rows for numbers the fixed table lacks, created on first use and only ever appended to, so an
// index of kAuxiliaryProtocolBase plus position keeps its meaning. Appending may move the rows in
// memory, so a pointer or reference to one holds only until the next new row. There is no lock, so
// look-ups and readers have to share one thread.
std::vector<AUXPROTTABLE>& AuxiliaryRows()
{
    static std::vector<AUXPROTTABLE> rows;
    return rows;
}

// Number spaces a row's number can live in. A parent that opens none of the
// named spaces opens one of its own, kSpaceOwnBase + its (canonical) index.
enum : std::uint32_t {
    // The named spaces are small numbers far below kSpaceOwnBase, so a space derived from a table
    // index cannot be mistaken for one of them. Two parents with the same space share their child
    // rows, which is what lets one row serve several parents.
    kSpaceLinkTypes = 1,
    kSpaceEtherTypes,
    kSpaceIpProtocols,
    kSpaceArpOperations,
    kSpaceIpxTypes,
    kSpaceNetBiosKinds,
    kSpacePorts,
    kSpaceIcmpTypes,
    kSpaceNetBiosCommands,
    kSpaceDnsFields,
    kSpaceOwnBase = 0x10000,
};

// The space opened below a protocol (layer, number) that itself lives in
// `ownSpace`; `index` is its table index, naming a space of its own.
std::uint32_t ChildSpace(int layerCode, int number, std::uint32_t ownSpace, int index)
{
    // Only the combination of layer, number and own space identifies a protocol. The number alone
    // is not enough: 17 is UDP among the IP protocols but a quote-of-the-day port among the ports.
    switch (layerCode) {
    case ProtocolLayerDataLink:
        // Every link type opens the same space. The IP row is listed below Ethernet (row 0), yet
        // 0x0800 below Token Ring (row 1) finds it too, as both parents lead to kSpaceEtherTypes.
        return kSpaceEtherTypes;
    case ProtocolLayerNetwork:
        if (ownSpace == kSpaceEtherTypes) {
            switch (number) {
            // IPv4 and IPv6 share one space, so TCP, listed only below row 4, is also found below
            // the IPv6 row 13.
            case 0x0800:
            case 0x86DD:
                return kSpaceIpProtocols;
            case 0x0806:
            // This number has no fixed row and reaches this switch from an auxiliary one. Sharing
            // the space with 0x0806 lets it find the fixed ARP operation rows: 258 below it gives
            // row 33, "ARP Reply".
            case 0x8035:
                return kSpaceArpOperations;
            case 0x8137:
            case 0x8138:
                return kSpaceIpxTypes;
            case 0xFF18:
                return kSpaceNetBiosKinds;
            default:
                break;
            }
        }
        break;
    case ProtocolLayerTransport:
        // TCP and UDP share the ports, so most services need a row below just one of them. TFTP,
        // port 69, is listed below TCP (row 21) and is still found below UDP (row 23).
        if (ownSpace == kSpaceIpProtocols && (number == 6 || number == 17))
            return kSpacePorts;
        if (ownSpace == kSpaceIpProtocols && number == 1)
            return kSpaceIcmpTypes;
        // The range covers the five kinds in rows 162 to 166, both ends included. A command listed
        // below one kind is thus found below the others as well, such as 0xE10A, listed below row
        // 166, when it is looked up below row 164.
        if (ownSpace == kSpaceNetBiosKinds && number >= 336 && number <= 340)
            return kSpaceNetBiosCommands;
        break;
    case ProtocolLayerSession:
        // Port 53 opens this space whether it was reached through TCP or UDP, because both put it
        // in kSpacePorts.
        if (ownSpace == kSpacePorts && number == 53)
            return kSpaceDnsFields;
        break;
    default:
        break;
    }
    // Presentation and application rows end here, as does every protocol not named above. Its
    // children then match only below that same protocol, or below rows that are aliases of it.
    return kSpaceOwnBase + static_cast<std::uint32_t>(index);
}

// Declared ahead because the two functions call each other: the space below a row depends on the
// space the row itself lives in, which is the space below its parent.
std::uint32_t OwnSpaceOfFixedRow(int index);

// The space of the numbers below table index `parent`; `layerCode` is the
// layer being looked up (data-link numbers are link types, whatever the
// parent).
std::uint32_t SpaceBelow(int parent, int layerCode)
{
    // This test also ends the recursion. For HTTP (row 53) the calls climb through TCP (21) and IP
    // (4) to Ethernet (0), whose own space is the link types. On the way back they give
    // EtherTypes, IP protocols and finally ports. Data-link rows name parent 200, which is not
    // looked at because of this return. A new row needs a parent from a lower OSI layer, or the
    // climb would not end.
    if (layerCode == ProtocolLayerDataLink)
        return kSpaceLinkTypes;
    if (parent >= 0 && parent < kProtocolTableRowCount) {
        const ProtocolTableRow& row = kRows[parent];
        // An alias opens the same space as the row it stands for.
        const int canonical = row.aliasRow != 0 ? row.aliasRow : parent;
        return ChildSpace(row.layerCode, row.number, OwnSpaceOfFixedRow(parent), canonical);
    }
    // An auxiliary row carries the space it was created in, so there is nothing to climb. Its
    // parentRow could not serve for that anyway: it holds the layer's catch-all row and not the
    // parent of the look-up.
    if (parent >= kAuxiliaryProtocolBase) {
        const auto position = static_cast<std::size_t>(parent - kAuxiliaryProtocolBase);
        const auto& aux = AuxiliaryRows();
        if (position < aux.size())
            return ChildSpace(aux[position].layerCode, aux[position].number,
                              aux[position].numberSpace, parent);
    }
    // No such row: a space nobody else uses.
    return kSpaceOwnBase + 0xFFFFu;
}

std::uint32_t OwnSpaceOfFixedRow(int index)
{
    // The index is not checked here. Both callers pass a row before the end row: SpaceBelow after
    // its range test, FindProtocolTableEntry from within its loop.
    const ProtocolTableRow& row = kRows[index];
    return SpaceBelow(row.parentRow, row.layerCode);
}

} // namespace

const ProtocolTableRow* GetProtocolTableRow(int index)
{
    // An index equal to kProtocolTableRowCount is accepted and gives the end row, so a caller can
    // step through the table until it meets ProtocolLayerEnd.
    if (index < 0 || index > kProtocolTableRowCount)
        return nullptr;
    return &kRows[index];
}

std::size_t GetAuxiliaryProtocolCount()
{
    return AuxiliaryRows().size();
}

const AUXPROTTABLE* GetAuxiliaryProtocolRow(std::size_t position)
{
    const auto& aux = AuxiliaryRows();
    // The pointer goes into the growing vector, so use it before the next FindProtocolTableEntry,
    // which may append a row.
    return position < aux.size() ? &aux[position] : nullptr;
}

// Enters every fixed row in both maps and returns the number of rows, which can exceed the number
// of keys in rowMap. The maps are not cleared first, so entries already in them stay unless a row
// has the same key.
int BuildProtocolTableMaps(ProtocolRowMap& rowMap, ProtocolBitMap& bitMap)
{
    int count = 0;
    for (int i = 0; kRows[i].layerCode != ProtocolLayerEnd; ++i) {
        const ProtocolTableRow& row = kRows[i];
        // When two rows share layer, number and parent, the later one stays in the map. Port 21
        // below TCP is in rows 41 and 148, and the map ends up with 148, the row that 41 names as
        // its alias. FindProtocolTableEntry goes the other way and returns 41, with 148 in alias.
        rowMap[ProtocolRowKey(row.layerCode, row.number, row.parentRow)] = i;
        // The pair of group and bit differs in every fixed row, so no row replaces another here.
        bitMap[ProtocolBitKey(row.group, row.bit)] = i;
        ++count;
    }
    return count;
}

// Tries five things in turn: a row with this very parent, a row of the same number space, the
// layer's catch-all, an auxiliary row made earlier, and last a new auxiliary row. A look-up can
// therefore change the table, and for a valid layer it finds or makes a row. The result is the row
// that matched; alias names the row it stands for, or 0 if there is none, and the caller decides
// which to use.
int FindProtocolTableEntry(int number, int layerCode, int parentRow, int& alias)
{
    alias = 0;
    // The only failure: an unknown layer returns -1 with alias 0 and adds no row.
    if (layerCode < ProtocolLayerApplication || layerCode > ProtocolLayerDataLink)
        return -1;

    // The transport catch-all rows carry 255 in the table, those of the other layers 0.
    const int catchAllNumber = layerCode == ProtocolLayerTransport ? 255 : 0;
    const std::uint32_t space = SpaceBelow(parentRow, layerCode);

    int exact = -1;
    int sameSpace = -1;
    int catchAll = -1;
    for (int i = 0; kRows[i].layerCode != ProtocolLayerEnd; ++i) {
        const ProtocolTableRow& row = kRows[i];
        if (row.layerCode != layerCode)
            continue;
        // The first catch-all row of the layer is enough, as its alias leads to the shared one. At
        // the transport layer row 28 comes first and gives 152, at the session layer row 144 gives
        // 153.
        if (catchAll < 0 && row.number == catchAllNumber)
            catchAll = row.aliasRow != 0 ? row.aliasRow : i;
        if (row.number == number && exact < 0) {
            // At the data link the number alone decides and the parent is ignored. Elsewhere a row
            // with the asked parent beats one that merely shares the space.
            if (layerCode == ProtocolLayerDataLink || row.parentRow == parentRow)
                exact = i;
            else if (sameSpace < 0 && OwnSpaceOfFixedRow(i) == space)
                sameSpace = i;
        }
        // Both are needed before the loop may stop: the catch-all also becomes the parent of a new
        // auxiliary row. A number that has no exact row is searched for to the end of the table.
        if (exact >= 0 && catchAll >= 0)
            break;
    }

    const int found = exact >= 0 ? exact : sameSpace;
    if (found >= 0) {
        // The matched index is returned as it is, not replaced by its alias: 0x8138 below Ethernet
        // returns 12 and sets alias to 147.
        alias = kRows[found].aliasRow;
        return found;
    }
    // The layer's catch-all number (nothing decoded at the layer) is the
    // catch-all row in every number space: one "(other ... protocols)" row,
    // not a "(protocol 0)" row per space that all read alike.
    if (number == catchAllNumber && catchAll >= 0) {
        // Here catchAll has already been followed to the shared row, whose own alias is 0. Session
        // number 0 below TCP, for example, returns 153 with alias 0.
        alias = kRows[catchAll].aliasRow;
        return catchAll;
    }

    auto& aux = AuxiliaryRows();
    for (std::size_t j = 0; j < aux.size(); ++j) {
        // The space is compared, not the parent, so port 5000 seen below TCP and later below UDP
        // shares one auxiliary row. The same number in another space, such as an ICMP type, gets a
        // row of its own.
        if (aux[j].layerCode == layerCode && aux[j].number == number && aux[j].numberSpace == space) {
            // For an auxiliary row the alias is the layer's catch-all row, the same value that was
            // handed out when the row was created.
            alias = aux[j].parentRow;
            return kAuxiliaryProtocolBase + static_cast<int>(j);
        }
    }

    // The longest text, for the lowest 32-bit int, takes 22 characters and the terminator, so
    // nothing is cut off.
    char name[32];
    std::snprintf(name, sizeof name, "(protocol %d)", number);
    AUXPROTTABLE row;
    row.layerCode = layerCode;
    row.number = number;
    row.name = name;
    // The parent recorded is the shared "(other ... protocols)" row, 153 for an unknown port.
    // Where the number was seen survives only in numberSpace, which later look-ups compare and
    // SpaceBelow reads for the row's children.
    row.parentRow = catchAll;
    row.numberSpace = space;
    aux.push_back(std::move(row));
    alias = catchAll;
    // Taken after the append, so the first auxiliary row gets kAuxiliaryProtocolBase itself.
    return kAuxiliaryProtocolBase + static_cast<int>(aux.size() - 1);
}

bool GetProtocolTableName(int index, std::string& text)
{
    // Cleared first, so a false result leaves an empty text and not the name from an earlier call.
    text.clear();
    // Unlike GetProtocolTableRow, this refuses the end row, which has no name to give. An index
    // between the fixed rows and kAuxiliaryProtocolBase fails both tests and returns false.
    if (index >= 0 && index < kProtocolTableRowCount) {
        text = kRows[index].text;
        return true;
    }
    if (index >= kAuxiliaryProtocolBase) {
        const AUXPROTTABLE* aux = GetAuxiliaryProtocolRow(static_cast<std::size_t>(index - kAuxiliaryProtocolBase));
        if (aux != nullptr) {
            text = aux->name;
            return true;
        }
    }
    return false;
}
