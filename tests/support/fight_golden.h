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
    "01000000010000000100008e0100008e070000000000000000010000e8030000140000000400020001000000010000000000000"
    "0";
inline constexpr const char* ROUND_FRAME_1 =
    "01000000020000000100000001000000040000000000000000000000e80300000000000000000000020000000100000002000000"
    "0000000000000000e80300000000000000000000010000000900008f01000000";
inline constexpr const char* ROUND_FRAME_2 =
    "01000000030000000900008f01000000020000000000000000000000e803000000000000000000000100008e0100008e0700"
    "00000000000000100000e803000000000000000000000200018e0200018e070000000000000000100000e803000000000000"
    "00000000000000000000000002000000";

// FightEnd bodies (64 bytes: base block, pet tail, gold and talent), settled against a
// store holding every character at level 10 with 400 HP of 500, 60 MP and 3 unspent points,
// and the leader's pet uid 9 (level 5, 250 HP, 30 MP, life span 20); the fight left each
// character at 200 HP and 40 MP and the pet at 120 HP and 10 MP.
// - FIGHT_END_VICTORY: a won fight paying a fixed 300 exp: the pet took 375.
// - FIGHT_END_DEFEAT: a lost one in which the pet went down once (HP 1).
// - FIGHT_END_DUEL: a duel's winner: nothing written, the stored bars reported.
inline constexpr const char* FIGHT_END_VICTORY =
    "010000002c010000000000000a000000c8000000280000000300000009000000770100000000000005000000780000000a00"
    "0000130000000000000000000000";
inline constexpr const char* FIGHT_END_DEFEAT =
    "0200000000000000000000000a00000001000000280000000300000009000000000000000000000005000000010000000a00"
    "0000130000000000000000000000";
inline constexpr const char* FIGHT_END_DUEL =
    "0100000000000000000000000a000000900100003c0000000300000009000000000000000000000005000000fa0000001e00"
    "0000140000000000000000000000";

}  // namespace ks2::test::fight_golden
