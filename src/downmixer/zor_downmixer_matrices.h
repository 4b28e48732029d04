/* Built-in downmix matrices (constant expressions, so that other tables can
 * be built from them), the table that picks them per AMODE pair and the
 * analog-domain levels. Matrices are [destination row][source column], Q15. */
#ifndef ZOR_DOWNMIXER_MATRICES_H
#define ZOR_DOWNMIXER_MATRICES_H

#include <initializer_list>

#include "downmixer/zor_downmixer.h"

namespace zor::downmix {

using Matrix = zorInt32[ZOR_DOWNMIXER_MATRIX_SIZE][ZOR_DOWNMIXER_MATRIX_SIZE];

namespace detail {

// One non-zero coefficient: the gain with which source column col feeds destination row row.
struct Entry {
  int row, col;
  zorInt32 gain;
};
// A function cannot return a bare array, so the matrix travels inside a struct that make can build
// and return in a constant expression.
struct Table {
  Matrix m;
};

// Starts from an all-zero matrix, so a pair that is not listed contributes nothing, and a pair
// listed twice keeps its last gain. The tables below are constexpr, so an entry outside the matrix
// stops the build instead of writing past it.
constexpr Table make(std::initializer_list<Entry> entries) {
  Table t{};
  for (const Entry &e : entries) t.m[e.row][e.col] = e.gain;
  return t;
}

// The stored values are the tables' own: 23193 for -3 dB (not 23170), 46296
// for +3 dB, 18937 and 26755 for the centre/front split, 16384 for -6 dB.
inline constexpr zorInt32 U = 32768, H = 23193, Q = 16384, P = 46296, CF = 18937, FF = 26755;

// Source and destination channels by AMODE:
// 0 C | 1 A B | 2..4 L R | 5 C L R | 6 L R S | 7 C L R S | 8 L R SL SR | 9 C L R SL SR
inline constexpr Table kNoMix =
    make({{0, 0, U}, {1, 1, U}, {2, 2, U}, {3, 3, U}, {4, 4, U}, {5, 5, U}, {6, 6, U}, {7, 7, U}});

// The surround pair folds into one rear row at H each: two equal samples of 1000 give 2 x 1000 x
// 23193 / 32768, about 1416, not 2000.
inline constexpr Table SRC_AMODE9_DEST_AMODE7 =
    make({{0, 0, U}, {1, 1, U}, {2, 2, U}, {3, 3, H}, {3, 4, H}});
// Without a centre row, column 0 goes to both fronts at H; the rear pair folds into row 2.
inline constexpr Table SRC_AMODE9_DEST_AMODE6 =
    make({{0, 0, H}, {0, 1, U}, {1, 0, H}, {1, 2, U}, {2, 3, H}, {2, 4, H}});
// Each surround joins the front channel of its own side, so left and right stay apart.
inline constexpr Table SRC_AMODE9_DEST_AMODE5 =
    make({{0, 0, U}, {1, 1, U}, {1, 3, H}, {2, 2, U}, {2, 4, H}});
inline constexpr Table SRC_AMODE9_DEST_AMODE2 =
    make({{0, 0, H}, {0, 1, U}, {0, 3, H}, {1, 0, H}, {1, 2, U}, {1, 4, H}});
// Surrounds enter mono at Q, half the amplitude, while the fronts enter at H and the centre at
// full level.
inline constexpr Table SRC_AMODE9_DEST_AMODE0 =
    make({{0, 0, U}, {0, 1, H}, {0, 2, H}, {0, 3, Q}, {0, 4, Q}});
// Just the centre is folded away; the surrounds keep unity and move up one row because the
// destination has no centre.
inline constexpr Table kSource9Destination8 =
    make({{0, 0, H}, {0, 1, U}, {1, 0, H}, {1, 2, U}, {2, 3, U}, {3, 4, U}});

// The source has no centre, so one is derived from both fronts. CF is about 0.578 and FF about
// 0.816, and their squares add up to about 1, so each front's power is split one third to the
// centre and two thirds to its own side.
inline constexpr Table SRC_AMODE8_DEST_AMODE7 =
    make({{0, 0, CF}, {0, 1, CF}, {1, 0, FF}, {2, 1, FF}, {3, 2, H}, {3, 3, H}});
inline constexpr Table SRC_AMODE8_DEST_AMODE6 = make({{0, 0, U}, {1, 1, U}, {2, 2, H}, {2, 3, H}});
// Row numbers are shifted against the columns: source column 0 is left, but destination row 0 is
// the centre, so left lands in row 1.
inline constexpr Table SRC_AMODE8_DEST_AMODE5 =
    make({{0, 0, CF}, {0, 1, CF}, {1, 0, FF}, {1, 2, H}, {2, 1, FF}, {2, 3, H}});
inline constexpr Table SRC_AMODE8_DEST_AMODE2 = make({{0, 0, U}, {0, 2, H}, {1, 1, U}, {1, 3, H}});
inline constexpr Table SRC_AMODE8_DEST_AMODE0 = make({{0, 0, H}, {0, 1, H}, {0, 2, Q}, {0, 3, Q}});

// One rear channel feeds two outputs at unity, which doubles its power; the other channels are
// raised by P, about 1.413, to keep the balance. Results can therefore exceed the input range:
// 8000000 becomes about 11302734 before any saturation.
inline constexpr Table SRC_AMODE7_DEST_AMODE9 =
    make({{0, 0, P}, {1, 1, P}, {2, 2, P}, {3, 3, U}, {4, 3, U}});
// Here the rear channel is split at H to each side, so its total power stays about the same and
// the fronts need no raise.
inline constexpr Table SRC_AMODE7_DEST_AMODE8 =
    make({{0, 0, H}, {0, 1, U}, {1, 0, H}, {1, 2, U}, {2, 3, H}, {3, 3, H}});
inline constexpr Table SRC_AMODE7_DEST_AMODE6 =
    make({{0, 0, H}, {0, 1, U}, {1, 0, H}, {1, 2, U}, {2, 3, U}});
// The single surround is spread over both fronts at Q, half the amplitude on each side.
inline constexpr Table SRC_AMODE7_DEST_AMODE5 =
    make({{0, 0, U}, {1, 1, U}, {1, 3, Q}, {2, 2, U}, {2, 3, Q}});
inline constexpr Table SRC_AMODE7_DEST_AMODE2 =
    make({{0, 0, H}, {0, 1, U}, {0, 3, Q}, {1, 0, H}, {1, 2, U}, {1, 3, Q}});
inline constexpr Table SRC_AMODE7_DEST_AMODE0 = make({{0, 0, U}, {0, 1, H}, {0, 2, H}, {0, 3, Q}});

// Row 0 has no entry, so the centre output stays silent; the fronts start at row 1.
inline constexpr Table SRC_AMODE6_DEST_AMODE9 = make({{1, 0, P}, {2, 1, P}, {3, 2, U}, {4, 2, U}});
inline constexpr Table SRC_AMODE6_DEST_AMODE8 = make({{0, 0, P}, {1, 1, P}, {2, 2, U}, {3, 2, U}});
inline constexpr Table SRC_AMODE6_DEST_AMODE5 =
    make({{0, 0, CF}, {0, 1, CF}, {1, 0, FF}, {1, 2, Q}, {2, 1, FF}, {2, 2, Q}});
inline constexpr Table SRC_AMODE6_DEST_AMODE2 = make({{0, 0, U}, {0, 2, Q}, {1, 1, U}, {1, 2, Q}});
inline constexpr Table SRC_AMODE6_DEST_AMODE0 = make({{0, 0, H}, {0, 1, H}, {0, 2, Q}});

// The mapping table also uses this for destination AMODE 6, where row 2 is all zero and the rear
// output stays silent.
inline constexpr Table SRC_AMODE5_DEST_AMODE2 = make({{0, 0, H}, {0, 1, U}, {1, 0, H}, {1, 2, U}});
inline constexpr Table SRC_AMODE5_DEST_AMODE0 = make({{0, 0, U}, {0, 1, H}, {0, 2, H}});
// One matrix serves the three two-channel source AMODEs: both columns are summed at H, without
// regard to how the pair was coded.
inline constexpr Table SRC_AMODE2_3_4_DEST_AMODE0 = make({{0, 0, H}, {0, 1, H}});

// The three matrices into AMODE 0 differ in what they take from the channel pair: the first
// channel alone, the second alone, or both at H.
inline constexpr Table kS1D0M0 = make({{0, 0, U}});
inline constexpr Table kS1D0M1 = make({{0, 1, U}});
inline constexpr Table kS1D0M2 = make({{0, 0, H}, {0, 1, H}});
// Copies one channel to both outputs at full level. The mapping table also uses it to bring source
// AMODE 0 to destination AMODE 2.
inline constexpr Table kS1D2M0 = make({{0, 0, U}, {1, 0, U}});
inline constexpr Table kS1D2M1 = make({{0, 1, H}, {1, 1, H}});

}  // namespace detail

// The public names are references to the arrays inside the detail tables, so they cost no copy and
// can still be used in constant expressions.
inline constexpr const Matrix &NO_MIX_MATRIX = detail::kNoMix.m;
// The mapping table holds nullptr for the whole source AMODE 1 column, so the matrices for that
// source are reached through these names and not by an AMODE lookup.
inline constexpr const Matrix &SRC_AMODE1_DEST_AMODE0_DUALMONO0 = detail::kS1D0M0.m;
inline constexpr const Matrix &SRC_AMODE1_DEST_AMODE0_DUALMONO1 = detail::kS1D0M1.m;
inline constexpr const Matrix &SRC_AMODE1_DEST_AMODE0_DUALMONO2 = detail::kS1D0M2.m;
inline constexpr const Matrix &SRC_AMODE1_DEST_AMODE2_DUALMONO0 = detail::kS1D2M0.m;
inline constexpr const Matrix &SRC_AMODE1_DEST_AMODE2_DUALMONO1 = detail::kS1D2M1.m;

// Rows: destination AMODE; columns: source AMODE 0..9.
inline constexpr const Matrix *const MATRIX_MAPPING_TABLE[ZOR_MAX_SUPPORTED_AMODE + 1][ZOR_MAX_SUPPORTED_AMODE + 1] =
    {
        {nullptr, nullptr, &detail::SRC_AMODE2_3_4_DEST_AMODE0.m, &detail::SRC_AMODE2_3_4_DEST_AMODE0.m,
         &detail::SRC_AMODE2_3_4_DEST_AMODE0.m, &detail::SRC_AMODE5_DEST_AMODE0.m, &detail::SRC_AMODE6_DEST_AMODE0.m,
         &detail::SRC_AMODE7_DEST_AMODE0.m, &detail::SRC_AMODE8_DEST_AMODE0.m, &detail::SRC_AMODE9_DEST_AMODE0.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {&detail::kS1D2M0.m, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE5_DEST_AMODE2.m,
         &detail::SRC_AMODE6_DEST_AMODE2.m, &detail::SRC_AMODE7_DEST_AMODE2.m, &detail::SRC_AMODE8_DEST_AMODE2.m,
         &detail::SRC_AMODE9_DEST_AMODE2.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE5_DEST_AMODE2.m,
         &detail::SRC_AMODE6_DEST_AMODE2.m, &detail::SRC_AMODE7_DEST_AMODE2.m, &detail::SRC_AMODE8_DEST_AMODE2.m,
         &detail::SRC_AMODE9_DEST_AMODE2.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE5_DEST_AMODE2.m,
         &detail::SRC_AMODE6_DEST_AMODE2.m, &detail::SRC_AMODE7_DEST_AMODE2.m, &detail::SRC_AMODE8_DEST_AMODE2.m,
         &detail::SRC_AMODE9_DEST_AMODE2.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE6_DEST_AMODE5.m,
         &detail::SRC_AMODE7_DEST_AMODE5.m, &detail::SRC_AMODE8_DEST_AMODE5.m, &detail::SRC_AMODE9_DEST_AMODE5.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE5_DEST_AMODE2.m, nullptr,
         &detail::SRC_AMODE7_DEST_AMODE6.m, &detail::SRC_AMODE8_DEST_AMODE6.m, &detail::SRC_AMODE9_DEST_AMODE6.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         &detail::SRC_AMODE8_DEST_AMODE7.m, &detail::SRC_AMODE9_DEST_AMODE7.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE6_DEST_AMODE8.m,
         &detail::SRC_AMODE7_DEST_AMODE8.m, nullptr, &detail::kSource9Destination8.m},
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &detail::SRC_AMODE6_DEST_AMODE9.m,
         &detail::SRC_AMODE7_DEST_AMODE9.m, nullptr, nullptr},
};

/* Q15 analog-domain level by [destination][source]; 0 means none. */
extern const zorInt32 ANALOG_DOWNMIX_LEVELS[ZOR_MAX_SUPPORTED_AMODE + 1]
                                           [ZOR_MAX_SUPPORTED_AMODE + 1];

}  // namespace zor::downmix

#endif
