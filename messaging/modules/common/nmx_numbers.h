// Kinds, ids and message numbers that the messaging modules and the program share.
#pragma once

#include <cstdint>

namespace nmx {

// Object-manager kinds.
constexpr uint32_t kKindSnac = 1;         // incoming SNACs, id = family
constexpr uint32_t kKindFamilyEvent = 2;  // family events, id = family (0: connection)
constexpr uint32_t kKindConnection = 3;   // id 0: the connection
constexpr uint32_t kKindRequest = 6;      // requests addressed to id
constexpr uint32_t kKindNotification = 7; // notifications of id

// Connection messages (kind 3, id 0).
constexpr uint32_t kConnSend = 8;            // send the SNAC in data
constexpr uint32_t kConnSendTracked = 11;    // send it and follow its request id
constexpr uint32_t kConnFamilyReady = 7;     // {u16 family, u16 1, u16 1} or {u16 family}
constexpr uint32_t kConnQueryFamily = 19;    // by reference, 30-byte record
constexpr uint32_t kConnAnnounceFamily = 20; // {u16 family, u16 value}
constexpr uint32_t kFamilyQuerySize = 30;
constexpr uint16_t kFamilyAvailable = 3;

// Family events (kind 2).
constexpr uint32_t kEventConnection = 1; // u16: 0 offline, 4 online
constexpr uint32_t kEventAvailable = 2;
constexpr uint32_t kEventRequestLost = 4; // {u16, u32 request id}
constexpr uint32_t kEventFamilyState = 5; // {u16 family, u16, u16 state}
constexpr uint32_t kEventAvailableAgain = 7;
constexpr uint16_t kConnectionOffline = 0;
constexpr uint16_t kConnectionOnline = 4;

// SNAC families.
constexpr uint16_t kFamilyLocate = 2;
constexpr uint16_t kFamilyBuddy = 3;
constexpr uint16_t kFamilyMessage = 4;
constexpr uint16_t kFamilyInvite = 6;
constexpr uint16_t kFamilyLookup = 10;

// Program ids that the modules ask.
constexpr uint32_t kProgramUsers = 9;   // (6, 9, 2): may this buddy be shown?
constexpr uint32_t kProgramSession = 3; // (6, 3, 1) connected, (6, 3, 10) disconnected
constexpr uint32_t kUsersOffer = 2;
constexpr uint32_t kSessionConnected = 1;
constexpr uint32_t kSessionDisconnected = 10;
constexpr uint32_t kUsersRecheck = 1; // notification (7, 9) message 1

// Module ids.
constexpr uint32_t kIdBuddyList = 262;
constexpr uint32_t kIdInvite = 272;
constexpr uint32_t kIdLookup = 273;
constexpr uint32_t kIdMessage = 263;
constexpr uint32_t kIdMessageEvents = 4;
constexpr uint32_t kIdLocate = 266;

// Sizes shared by the modules.
constexpr uint32_t kSnacHeaderSize = 10;
constexpr uint32_t kNickMax = 32;
constexpr uint32_t kNameSlot = 33;
constexpr uint32_t kSnacBufferSize = 8192;

} // namespace nmx
