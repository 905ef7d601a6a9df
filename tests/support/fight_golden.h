// The fight records as golden bytes: written by the server's battle (its records test
// checks them byte for byte) and read back by the client's session readers (the session's
// fight test), so the two sides are held to one layout without linking each other.
//
// The fixtures behind them:
// - UNIT_RECORD: slot 3 written mirrored (13), id 0x1234, "Ash", hp 50 of 80, file 7, a
//   character (type 0), level 12, mp 5 of 9, speed 0 (reported 1), reborn 2, marks 1.
// - START_BODY: a quest fight on backdrop 4: the leader (id 1, "Hero", slot 0, hp 450 of
//   500, file 7, level 10, mp 90 of 100, speed 30), its pet (uid 9, id 0x8F000009, "Pup",
//   slot 1, hp 200 of 300, file 21, level 5, mp 40 of 50, speed 20) and one monster (id 1
//   in cell 0, id 0x8E000001, "Wolf", slot 10, hp 100 of 100, file 3, level 1, no mana,
//   speed 5), whose record alone carries the cross (marks 1).
// - JOIN_BODY: round 3, the same pet joined, written for a mirrored window (slot 11).
// - REFUSE_BODY: a pet that cannot take the field: reason 4, row 1, command 9, skill 0.
// - ROUND_FRAME_0 .. 2: round 1 of a fight whose leader (id 1) asked for per-unit rounds,
//   its pet 0x8F000009 beside it, a second character (id 2) and two stunned monsters
//   (0x8E000001, 0x8E010002), every unit at 1000 HP. Frame 0 (seq 0) carries the pending
//   Stun-on event of the first monster (skill 20, status 4, 2 rounds) and waits on the
//   leader; frame 1 (seq 1): the leader's DODGE, the second character's DEFEND over the
//   leader, waiting on the pet; frame 2 (seq 2, complete): the pet's DEFEND over the
//   leader, then each monster's lost turn (CMD_STATUS, FLAG_SUPPRESSED).
// - WATCHERS_BODY: spectator 7 ("Sable", file 5, reborn 1) and spectator 8 (the two GBK
//   characters U+7EF4 U+65AF, file 6, reborn 0).
#pragma once

namespace ks2::test::fight_golden {

inline constexpr const char* UNIT_RECORD =
    "0d00000034120000417368000000000000000000000000000000000000000000000000000000000032000000500000000700"
    "0000000000000c0000000500000009000000010000000200000001000000";
inline constexpr const char* START_BODY =
    "040000000300000000000000010000004865726f00000000000000000000000000000000000000000000000000000000c201"
    "0000f401000007000000000000000a0000005a000000640000001e0000000000000000000000010000000900008f50757000"
    "00000000000000000000000000000000000000000000000000000000c80000002c0100001500000002000000050000002800"
    "0000320000001400000000000000000000000a0000000100008e576f6c660000000000000000000000000000000000000000"
    "000000000000000064000000640000000300000001000000010000000000000000000000050000000000000001000000";
inline constexpr const char* JOIN_BODY =
    "03000000010000000b0000000900008f5075700000000000000000000000000000000000000000000000000000000000c800"
    "00002c0100001500000002000000050000002800000032000000140000000000000000000000";
inline constexpr const char* REFUSE_BODY = "04000000010000000900000000000000";
inline constexpr const char* WATCHERS_BODY =
    "020000000700000005000000010000005361626c650000000000000000000000000000000000000000000000000000000800"
    "00000600000000000000ceaccbb900000000000000000000000000000000000000000000000000000000";

inline constexpr const char* ROUND_FRAME_0 =
    "01000000010000000100008e0100008e070000000000000000010000e80300001400000004000200010000000100000000000000";
inline constexpr const char* ROUND_FRAME_1 =
    "01000000020000000100000001000000040000000000000000000000e80300000000000000000000020000000100000002000000"
    "0000000000000000e80300000000000000000000010000000900008f01000000";
inline constexpr const char* ROUND_FRAME_2 =
    "01000000030000000900008f01000000020000000000000000000000e803000000000000000000000100008e0100008e0700"
    "00000000000000100000e803000000000000000000000200018e0200018e070000000000000000100000e803000000000000"
    "00000000000000000000000002000000";

}  // namespace ks2::test::fight_golden
