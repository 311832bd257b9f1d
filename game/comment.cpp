// The commentator's table, its conditions and variant rules, and the choice and playing of lines.
#include "game/comment.hpp"

#include <cmath>
#include <cstring>

#include "base/_file.hpp"
#include "base/_types.hpp"
#include "base/_util.hpp"
#include "base/media/sound.hpp"
#include "game/sound.hpp"

// clang-format off
const sCommentRow sCommentRowTable[sCOMMENT_ROWS] = {
    {0, 5, 0, 0, 0, 0, 0, 0, "01_01_"},  // 0
    {0, 5, 0, 0, 1, 0, 0, 0, "02_01_"},  // 1
    {0, 2, 0, 0, 5, 0, 0, 0, "05_00_"},  // 2
    {0, 2, 8, 0, 6, 0, 0, 0, "05_01_"},  // 3
    {0, 0, 8, 0, 6, 0, 0, 0, "05_02_"},  // 4
    {0, 0, 8, 0, 6, 0, 0, 0, "05_03_"},  // 5
    {0, 0, 8, 0, 6, 0, 0, 0, "05_04_"},  // 6
    {0, 0, 8, 0, 6, 0, 0, 0, "05_05_"},  // 7
    {0, 0, 8, 0, 6, 0, 0, 0, "05_06_"},  // 8
    {0, 0, 8, 0, 6, 0, 0, 0, "05_07_"},  // 9
    {0, 0, 8, 0, 6, 0, 0, 0, "05_08_"},  // 10
    {0, 0, 8, 0, 6, 0, 0, 0, "05_09_"},  // 11
    {0, 0, 8, 0, 6, 0, 0, 0, "05_10_"},  // 12
    {0, 0, 8, 0, 6, 0, 0, 0, "05_11_"},  // 13
    {0, 0, 8, 0, 6, 0, 0, 0, "05_12_"},  // 14
    {0, 0, 8, 0, 6, 0, 0, 0, "05_13_"},  // 15
    {0, 0, 8, 0, 6, 0, 0, 0, "05_14_"},  // 16
    {0, 0, 8, 0, 6, 0, 0, 0, "05_15_"},  // 17
    {0, 0, 8, 0, 6, 0, 0, 0, "05_16_"},  // 18
    {0, 0, 8, 0, 6, 0, 0, 0, "05_17_"},  // 19
    {0, 0, 8, 0, 6, 0, 0, 0, "05_18_"},  // 20
    {0, 0, 8, 0, 6, 0, 0, 0, "05_19_"},  // 21
    {0, 0, 8, 0, 6, 0, 0, 0, "05_20_"},  // 22
    {0, 0, 8, 0, 6, 0, 0, 0, "05_21_"},  // 23
    {0, 0, 8, 0, 6, 0, 0, 0, "05_22_"},  // 24
    {0, 0, 8, 0, 6, 0, 0, 0, "05_23_"},  // 25
    {0, 0, 8, 0, 6, 0, 0, 0, "05_24_"},  // 26
    {0, 0, 8, 0, 6, 0, 0, 0, "05_25_"},  // 27
    {0, 0, 8, 0, 6, 0, 0, 0, "05_26_"},  // 28
    {0, 0, 8, 0, 6, 0, 0, 0, "05_27_"},  // 29
    {0, 0, 8, 0, 6, 0, 0, 0, "05_28_"},  // 30
    {0, 0, 8, 0, 6, 0, 0, 0, "05_29_"},  // 31
    {0, 0, 8, 0, 6, 0, 0, 0, "05_30_"},  // 32
    {0, 0, 8, 0, 6, 0, 0, 0, "05_31_"},  // 33
    {0, 0, 8, 0, 6, 0, 0, 0, "05_32_"},  // 34
    {0, 0, 8, 0, 6, 0, 0, 0, "05_33_"},  // 35
    {0, 0, 8, 0, 6, 0, 0, 0, "05_34_"},  // 36
    {0, 0, 8, 0, 6, 0, 0, 0, "05_35_"},  // 37
    {0, 0, 8, 0, 6, 0, 0, 0, "05_36_"},  // 38
    {0, 0, 8, 0, 6, 0, 0, 0, "05_37_"},  // 39
    {0, 0, 8, 0, 6, 0, 0, 0, "05_38_"},  // 40
    {0, 0, 8, 0, 6, 0, 0, 0, "05_39_"},  // 41
    {0, 0, 8, 0, 6, 0, 0, 0, "05_40_"},  // 42
    {0, 0, 8, 0, 6, 0, 0, 0, "05_41_"},  // 43
    {0, 5, 0, 0, 2, 0, 0, 0, "03_01_"},  // 44
    {0, 5, 0, 0, 3, 0, 0, 0, "04_01_"},  // 45
    {0, 1, 0, 0, 40, 0, 0, 0, "06_01_"},  // 46
    {0, 1, 0, 0, 41, 0, 0, 0, "06_02_"},  // 47
    {0, 1, 0, 0, 42, 0, 0, 0, "06_03_"},  // 48
    {0, 1, 0, 0, 43, 0, 0, 0, "06_04_"},  // 49
    {0, 1, 0, 0, 44, 0, 0, 0, "06_05_"},  // 50
    {0, 1, 0, 0, 45, 0, 0, 0, "06_06_"},  // 51
    {0, 1, 0, 0, 46, 0, 0, 0, "06_07_"},  // 52
    {0, 1, 0, 0, 47, 0, 0, 0, "06_08_"},  // 53
    {0, 1, 0, 0, 48, 0, 0, 0, "06_09_"},  // 54
    {0, 1, 0, 0, 49, 0, 0, 0, "06_10_"},  // 55
    {0, 1, 0, 0, 50, 0, 0, 0, "06_11_"},  // 56
    {0, 1, 0, 0, 51, 0, 0, 0, "06_12_"},  // 57
    {0, 1, 0, 0, 52, 0, 0, 0, "07_01_"},  // 58
    {0, 1, 0, 0, 53, 0, 0, 0, "07_02_"},  // 59
    {0, 1, 0, 0, 54, 0, 0, 0, "07_03_"},  // 60
    {0, 1, 0, 0, 55, 0, 0, 0, "07_04_"},  // 61
    {0, 1, 0, 0, 56, 0, 0, 0, "07_05_"},  // 62
    {0, 1, 0, 0, 57, 0, 0, 0, "07_06_"},  // 63
    {0, 1, 0, 0, 58, 0, 0, 0, "07_07_"},  // 64
    {0, 1, 0, 0, 59, 0, 0, 0, "07_08_"},  // 65
    {0, 1, 0, 0, 60, 0, 0, 0, "07_09_"},  // 66
    {0, 1, 0, 0, 61, 0, 0, 0, "07_10_"},  // 67
    {0, 1, 0, 0, 62, 0, 0, 0, "07_11_"},  // 68
    {0, 1, 0, 0, 63, 0, 0, 0, "07_12_"},  // 69
    {0, 1, 0, 0, 64, 0, 0, 0, "08_01_"},  // 70
    {0, 1, 0, 0, 65, 0, 0, 0, "08_02_"},  // 71
    {0, 1, 0, 0, 66, 0, 0, 0, "08_03_"},  // 72
    {0, 1, 0, 0, 82, 0, 0, 0, "08_04_"},  // 73
    {0, 1, 0, 0, 83, 0, 0, 0, "08_05_"},  // 74
    {0, 1, 0, 0, 84, 0, 0, 0, "08_06_"},  // 75
    {0, 1, 0, 0, 67, 0, 0, 0, "08_07_"},  // 76
    {0, 1, 0, 0, 68, 0, 0, 0, "08_08_"},  // 77
    {0, 1, 0, 0, 69, 0, 0, 0, "08_09_"},  // 78
    {0, 1, 0, 0, 70, 0, 0, 0, "08_10_"},  // 79
    {0, 1, 0, 0, 71, 0, 0, 0, "08_11_"},  // 80
    {0, 1, 0, 0, 72, 0, 0, 0, "08_12_"},  // 81
    {0, 1, 0, 0, 73, 0, 0, 0, "08_13_"},  // 82
    {0, 1, 0, 0, 74, 0, 0, 0, "08_14_"},  // 83
    {0, 1, 0, 0, 75, 0, 0, 0, "08_15_"},  // 84
    {0, 1, 0, 0, 76, 0, 0, 0, "08_16_"},  // 85
    {0, 1, 0, 0, 77, 0, 0, 0, "08_17_"},  // 86
    {0, 1, 0, 0, 78, 0, 0, 0, "08_18_"},  // 87
    {0, 1, 0, 0, 79, 0, 0, 0, "08_19_"},  // 88
    {0, 1, 0, 0, 80, 0, 0, 0, "08_20_"},  // 89
    {0, 1, 0, 0, 81, 0, 0, 0, "08_21_"},  // 90
    {0, 3, 0, 0, 4, 0, 0, 0, "14_01_"},  // 91
    {0, 3, 1, 10, 16, 0, 0, 0, "09_01_"},  // 92
    {0, 0, 1, 11, 16, 0, 0, 0, "09_02_"},  // 93
    {0, 0, 1, 12, 16, 0, 0, 0, "09_03_"},  // 94
    {0, 0, 1, 13, 16, 0, 0, 0, "09_04_"},  // 95
    {0, 0, 1, 14, 16, 0, 0, 0, "09_05_"},  // 96
    {0, 0, 1, 15, 16, 0, 0, 0, "09_06_"},  // 97
    {0, 3, 1, 16, 17, 0, 0, 0, "10_01_"},  // 98
    {0, 0, 1, 17, 17, 0, 0, 0, "10_02_"},  // 99
    {0, 0, 1, 18, 17, 0, 0, 0, "11_01_"},  // 100
    {0, 0, 1, 19, 17, 0, 0, 0, "11_02_"},  // 101
    {0, 3, 1, 20, 18, 0, 0, 0, "12_01_"},  // 102
    {0, 0, 1, 21, 18, 0, 0, 0, "12_02_"},  // 103
    {0, 5, 1, 6, 15, 0, 0, 0, "13_01_"},  // 104
    {0, 0, 1, 7, 15, 0, 0, 0, "13_02_"},  // 105
    {0, 0, 1, 8, 15, 0, 0, 0, "13_03_"},  // 106
    {0, 0, 1, 9, 15, 0, 0, 0, "13_04_"},  // 107
    {0, 4, 1, 0, 36, 0, 0, 0, "15_00_"},  // 108
    {0, 4, 8, 0, 37, 0, 0, 0, "15_01_"},  // 109
    {0, 0, 8, 0, 37, 0, 0, 0, "15_02_"},  // 110
    {0, 0, 8, 0, 37, 0, 0, 0, "15_03_"},  // 111
    {0, 0, 8, 0, 37, 0, 0, 0, "15_04_"},  // 112
    {0, 0, 8, 0, 37, 0, 0, 0, "15_05_"},  // 113
    {0, 0, 8, 0, 37, 0, 0, 0, "15_06_"},  // 114
    {0, 0, 8, 0, 37, 0, 0, 0, "15_07_"},  // 115
    {0, 0, 8, 0, 37, 0, 0, 0, "15_08_"},  // 116
    {0, 0, 8, 0, 37, 0, 0, 0, "15_09_"},  // 117
    {0, 0, 8, 0, 37, 0, 0, 0, "15_10_"},  // 118
    {0, 0, 8, 0, 37, 0, 0, 0, "15_11_"},  // 119
    {0, 0, 8, 0, 37, 0, 0, 0, "15_12_"},  // 120
    {0, 0, 8, 0, 37, 0, 0, 0, "15_13_"},  // 121
    {0, 0, 8, 0, 37, 0, 0, 0, "15_14_"},  // 122
    {0, 0, 8, 0, 37, 0, 0, 0, "15_15_"},  // 123
    {0, 0, 8, 0, 37, 0, 0, 0, "15_16_"},  // 124
    {0, 0, 8, 0, 37, 0, 0, 0, "15_17_"},  // 125
    {0, 0, 8, 0, 37, 0, 0, 0, "15_18_"},  // 126
    {0, 0, 8, 0, 37, 0, 0, 0, "15_19_"},  // 127
    {0, 0, 8, 0, 37, 0, 0, 0, "15_20_"},  // 128
    {0, 0, 8, 0, 37, 0, 0, 0, "15_21_"},  // 129
    {0, 0, 8, 0, 37, 0, 0, 0, "15_22_"},  // 130
    {0, 0, 8, 0, 37, 0, 0, 0, "15_23_"},  // 131
    {0, 0, 8, 0, 37, 0, 0, 0, "15_24_"},  // 132
    {0, 0, 8, 0, 37, 0, 0, 0, "15_25_"},  // 133
    {0, 0, 8, 0, 37, 0, 0, 0, "15_26_"},  // 134
    {0, 0, 8, 0, 37, 0, 0, 0, "15_27_"},  // 135
    {0, 0, 8, 0, 37, 0, 0, 0, "15_28_"},  // 136
    {0, 0, 8, 0, 37, 0, 0, 0, "15_29_"},  // 137
    {0, 0, 8, 0, 37, 0, 0, 0, "15_30_"},  // 138
    {0, 0, 8, 0, 37, 0, 0, 0, "15_31_"},  // 139
    {0, 0, 8, 0, 37, 0, 0, 0, "15_32_"},  // 140
    {0, 0, 8, 0, 37, 0, 0, 0, "15_33_"},  // 141
    {0, 0, 8, 0, 37, 0, 0, 0, "15_34_"},  // 142
    {0, 0, 8, 0, 37, 0, 0, 0, "15_35_"},  // 143
    {0, 0, 8, 0, 37, 0, 0, 0, "15_36_"},  // 144
    {0, 0, 8, 0, 37, 0, 0, 0, "15_37_"},  // 145
    {0, 0, 8, 0, 37, 0, 0, 0, "15_38_"},  // 146
    {0, 0, 8, 0, 37, 0, 0, 0, "15_39_"},  // 147
    {0, 0, 8, 0, 37, 0, 0, 0, "15_40_"},  // 148
    {0, 0, 8, 0, 37, 0, 0, 0, "15_41_"},  // 149
    {0, 5, 1, 0, 7, 0, 0, 0, "16_01_"},  // 150
    {0, 2, 1, 0, 9, 0, 0, 0, "16_02_"},  // 151
    {0, 2, 1, 0, 38, 0, 0, 0, "17_00_"},  // 152
    {0, 2, 8, 0, 39, 0, 0, 0, "17_01_"},  // 153
    {0, 0, 8, 0, 39, 0, 0, 0, "17_02_"},  // 154
    {0, 0, 8, 0, 39, 0, 0, 0, "17_03_"},  // 155
    {0, 0, 8, 0, 39, 0, 0, 0, "17_04_"},  // 156
    {0, 0, 8, 0, 39, 0, 0, 0, "17_05_"},  // 157
    {0, 0, 8, 0, 39, 0, 0, 0, "17_06_"},  // 158
    {0, 0, 8, 0, 39, 0, 0, 0, "17_07_"},  // 159
    {0, 0, 8, 0, 39, 0, 0, 0, "17_08_"},  // 160
    {0, 0, 8, 0, 39, 0, 0, 0, "17_09_"},  // 161
    {0, 0, 8, 0, 39, 0, 0, 0, "17_10_"},  // 162
    {0, 0, 8, 0, 39, 0, 0, 0, "17_11_"},  // 163
    {0, 0, 8, 0, 39, 0, 0, 0, "17_12_"},  // 164
    {0, 0, 8, 0, 39, 0, 0, 0, "17_13_"},  // 165
    {0, 0, 8, 0, 39, 0, 0, 0, "17_14_"},  // 166
    {0, 0, 8, 0, 39, 0, 0, 0, "17_15_"},  // 167
    {0, 0, 8, 0, 39, 0, 0, 0, "17_16_"},  // 168
    {0, 0, 8, 0, 39, 0, 0, 0, "17_17_"},  // 169
    {0, 3, 1, 1, 10, 0, 0, 0, "18_01_"},  // 170
    {0, 0, 1, 1, 10, 0, 0, 0, "18_02_"},  // 171
    {0, 0, 1, 1, 10, 0, 0, 0, "18_03_"},  // 172
    {0, 3, 1, 2, 11, 0, 0, 0, "18_04_"},  // 173
    {0, 0, 1, 2, 11, 0, 0, 0, "18_05_"},  // 174
    {0, 0, 1, 2, 11, 0, 0, 0, "18_06_"},  // 175
    {0, 3, 1, 3, 12, 0, 0, 0, "18_07_"},  // 176
    {0, 0, 1, 3, 12, 0, 0, 0, "18_08_"},  // 177
    {0, 0, 1, 3, 12, 0, 0, 0, "18_09_"},  // 178
    {0, 3, 1, 4, 13, 0, 0, 0, "18_10_"},  // 179
    {0, 0, 1, 4, 13, 0, 0, 0, "18_11_"},  // 180
    {0, 0, 1, 4, 13, 0, 0, 0, "18_12_"},  // 181
    {0, 3, 1, 5, 14, 0, 0, 0, "18_13_"},  // 182
    {0, 0, 1, 5, 14, 0, 0, 0, "18_14_"},  // 183
    {0, 0, 1, 5, 14, 0, 0, 0, "18_14_"},  // 184
    {0, 5, 2, 0, 19, 0, 0, 0, "19_01_"},  // 185
    {0, 0, 2, 0, 19, 0, 0, 0, "19_02_"},  // 186
    {0, 0, 2, 0, 19, 0, 0, 0, "19_03_"},  // 187
    {0, 0, 2, 0, 19, 0, 0, 0, "19_04_"},  // 188
    {0, 5, 2, 0, 20, 0, 0, 0, "20_01_"},  // 189
    {0, 0, 2, 0, 20, 0, 0, 0, "20_05_"},  // 190
    {0, 0, 2, 0, 20, 0, 0, 0, "20_06_"},  // 191
    {0, 0, 2, 0, 20, 0, 0, 0, "20_07_"},  // 192
    {0, 0, 2, 0, 20, 0, 0, 0, "20_08_"},  // 193
    {0, 0, 2, 0, 20, 0, 0, 0, "20_09_"},  // 194
    {0, 3, 2, 0, 21, 0, 0, 0, "20_02_"},  // 195
    {0, 0, 2, 0, 21, 0, 0, 0, "20_03_"},  // 196
    {0, 0, 2, 0, 21, 0, 0, 0, "20_04_"},  // 197
    {0, 0, 2, 0, 21, 0, 0, 0, "20_10_"},  // 198
    {0, 0, 2, 0, 21, 0, 0, 0, "20_11_"},  // 199
    {0, 5, 3, 0, 24, 0, 0, 0, "21_01_"},  // 200
    {0, 0, 3, 0, 24, 0, 0, 0, "21_05_"},  // 201
    {0, 0, 3, 0, 24, 0, 0, 0, "21_06_"},  // 202
    {0, 0, 3, 0, 24, 0, 0, 0, "21_07_"},  // 203
    {0, 3, 3, 0, 25, 0, 0, 0, "21_02_"},  // 204
    {0, 0, 3, 0, 25, 0, 0, 0, "21_03_"},  // 205
    {0, 0, 3, 0, 25, 0, 0, 0, "21_04_"},  // 206
    {0, 0, 3, 0, 25, 0, 0, 0, "21_08_"},  // 207
    {0, 0, 3, 0, 25, 0, 0, 0, "21_09_"},  // 208
    {0, 15, 5, 0, 35, 0, 0, 0, "22_01_"},  // 209
    {0, 0, 5, 0, 35, 0, 0, 0, "22_02_"},  // 210
    {0, 0, 5, 0, 35, 0, 0, 0, "22_03_"},  // 211
    {0, 0, 5, 0, 35, 0, 0, 0, "32_03_"},  // 212
    {0, 3, 3, 0, 26, 0, 0, 0, "23_01_"},  // 213
    {0, 0, 3, 0, 26, 0, 0, 0, "23_02_"},  // 214
    {0, 0, 3, 0, 26, 0, 0, 0, "23_03_"},  // 215
    {0, 0, 3, 0, 26, 0, 0, 0, "23_04_"},  // 216
    {0, 2, 3, 0, 27, 0, 0, 0, "23_05_"},  // 217
    {0, 0, 3, 0, 27, 0, 0, 0, "23_06_"},  // 218
    {0, 0, 3, 0, 27, 0, 0, 0, "23_07_"},  // 219
    {0, 3, 4, 0, 28, 0, 0, 0, "24_01_"},  // 220
    {0, 0, 4, 0, 28, 0, 0, 0, "24_02_"},  // 221
    {0, 0, 4, 0, 28, 0, 0, 0, "24_03_"},  // 222
    {0, 0, 4, 0, 28, 0, 0, 0, "24_04_"},  // 223
    {0, 3, 4, 0, 29, 0, 0, 0, "24_05_"},  // 224
    {0, 0, 4, 0, 29, 0, 0, 0, "24_06_"},  // 225
    {0, 0, 4, 0, 29, 0, 0, 0, "24_07_"},  // 226
    {0, 3, 4, 0, 30, 0, 0, 0, "25_01_"},  // 227
    {0, 0, 4, 0, 30, 0, 0, 0, "25_02_"},  // 228
    {0, 0, 4, 0, 30, 0, 0, 0, "25_03_"},  // 229
    {0, 0, 4, 0, 30, 0, 0, 0, "25_04_"},  // 230
    {0, 3, 4, 0, 31, 0, 0, 0, "25_05_"},  // 231
    {0, 0, 4, 0, 31, 0, 0, 0, "25_06_"},  // 232
    {0, 0, 4, 0, 31, 0, 0, 0, "25_07_"},  // 233
    {0, 3, 4, 0, 32, 0, 0, 0, "26_01_"},  // 234
    {0, 0, 4, 0, 32, 0, 0, 0, "26_02_"},  // 235
    {0, 0, 4, 0, 32, 0, 0, 0, "26_03_"},  // 236
    {0, 0, 4, 0, 32, 0, 0, 0, "26_04_"},  // 237
    {0, 0, 4, 0, 32, 0, 0, 0, "26_05_"},  // 238
    {0, 3, 4, 0, 33, 0, 0, 0, "27_01_"},  // 239
    {0, 0, 4, 0, 33, 0, 0, 0, "27_02_"},  // 240
    {0, 0, 4, 0, 33, 0, 0, 0, "27_03_"},  // 241
    {0, 0, 4, 0, 33, 0, 0, 0, "27_04_"},  // 242
    {0, 0, 4, 0, 33, 0, 0, 0, "27_05_"},  // 243
    {0, 3, 4, 0, 34, 0, 0, 0, "28_01_"},  // 244
    {0, 0, 4, 0, 34, 0, 0, 0, "28_02_"},  // 245
    {0, 0, 4, 0, 34, 0, 0, 0, "28_03_"},  // 246
    {0, 2, 6, 0, 85, 0, 0, 0, "30_01_"},  // 247
    {0, 2, 7, 24, 86, 0, 0, 0, "31_01_"},  // 248
    {0, 0, 7, 25, 86, 0, 0, 0, "31_02_"},  // 249
    {0, 0, 7, 26, 86, 0, 0, 0, "31_03_"},  // 250
};
// clang-format on

const sInt sCommentHillOffset[sCOMMENT_HILLS] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                                 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 0};

// Copies the constant table, because loading writes the file count, pool offset and play position
// into each row.
sCommentBank::sCommentBank() {
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) rows[i] = sCommentRowTable[i];
}

// Defined after the table, so the table is ready when the constructor copies it. Static objects in
// other source files have no such promise and must not use the bank while they are being
// constructed.
sCommentBank sCommentData;

// ---- conditions and variants ----

sF32 sCommentWindTurns(sF32 radians) {
  const sF32 pi = 3.14159265f;
  // Turns the angle into a fraction of a full turn with its zero at a quarter turn: pi / 2 gives
  // 0, pi gives 0.25 and 0 gives -0.25, which the floor below wraps to 0.75.
  sF32 d = (radians - pi / 2) / (2 * pi);
  d -= std::floor(d);
  // A tiny negative fraction can round up to exactly 1 when wrapped. It is returned as 0, so the
  // result stays below 1.
  return d < 1 ? d : 0;
}

namespace {

// Both ends are excluded, so a value lying exactly on a boundary belongs to neither neighbour.
sBool Between(sF32 x, sF32 lo, sF32 hi) { return x > lo && x < hi; }
// Headwind wraps around 0, which is why it needs two comparisons joined by or: 0.05 and 0.95 both
// qualify. The exact limits, such as 0.125, count as neither head, side nor tail wind.
sBool Headwind(sF32 d) { return d < 0.125f || d > 0.875f; }
sBool Side(sF32 d) { return Between(d, 0.125f, 0.375f) || Between(d, 0.625f, 0.875f); }
sBool Tailwind(sF32 d) { return Between(d, 0.375f, 0.625f); }
// A strength of 0.1 or less is neither medium nor strong, so conditions 10 to 15 all fail in near
// calm.
sBool Medium(sF32 s) { return s > 0.1f && s <= 0.5f; }

}  // namespace

// Tells whether a table row fits the current situation; c is the row's condition number. Several
// conditions can hold at once, and PrepareCommentGroup then decides between them by how much each
// category has been used. A number without a case is false, so such a row is not chosen.
sBool sCommentCondition(sInt c, const sCommentConditions& v) {
  const sF32 p = v.precipitation, t = v.temperature, s = v.windStrength, d = v.windDir;
  // Setup types 0 and 5 have no ranking to talk about, which rules out conditions 1 to 5 for them.
  const sBool ranked = v.setupType != 0 && v.setupType != 5;
  // Summer counts as warm at any temperature, so conditions 18 and 19 cannot hold then.
  const sBool warm = t > 0.5f || v.summer;
  switch (c) {
    case 0: return 1;
    // Conditions 1 to 5 split the values 0 to 59 into five bands without gaps: 9 falls under
    // condition 4 and 10 under condition 3. Negative values and those from 60 on match none.
    case 1: return ranked && v.a0 >= 40 && v.a0 <= 59;
    case 2: return ranked && v.a0 >= 20 && v.a0 <= 39;
    case 3: return ranked && v.a0 >= 10 && v.a0 <= 19;
    case 4: return ranked && v.a0 >= 3 && v.a0 <= 9;
    case 5: return ranked && v.a0 >= 0 && v.a0 <= 2;
    // The direction range from 0.125 to 0.875 covers everything but headwind.
    case 6: return p >= 0.8f && s >= 0.7f && Between(d, 0.125f, 0.875f);
    case 7: return Between(p, 0.6f, 0.8f) && Between(s, 0.4f, 0.7f) && Between(d, 0.125f, 0.875f);
    case 8: return p < 0.5f && s < 0.4f;
    case 9: return p < 0.3f && s > 0.4f && Headwind(d);
    case 10: return Medium(s) && Headwind(d);
    case 11: return s > 0.5f && Headwind(d);
    case 12: return Medium(s) && Side(d);
    case 13: return s > 0.5f && Side(d);
    case 14: return Medium(s) && Tailwind(d);
    case 15: return s > 0.5f && Tailwind(d);
    // Conditions 16 to 19 split precipitation at 0.75 and then by warmth, so at most one of them
    // holds.
    case 16: return p > 0.6f && p <= 0.75f && warm;
    case 17: return p > 0.75f && p <= 1 && warm;
    case 18: return p > 0.6f && p <= 0.75f && !warm;
    case 19: return p > 0.75f && p <= 1 && !warm;
    // These two ignore warmth and overlap with 17 and 19: a precipitation of 0.8 in the cold
    // satisfies both 19 and 20.
    case 20: return p > 0.75f && p <= 0.92f;
    case 21: return p > 0.92f && p <= 1;
    // The first two depend on the pass in single events only; the third holds for teams as well.
    case 24: return v.pass == 1 && !v.team;
    case 25: return v.pass == 2 && !v.team;
    case 26: return v.pass == 3;
    default: return 0;
  }
}

// Picks a line for a category by its position among the rows of that category: in category 20,
// variant 4 is row 189 + 4 = 193. So reordering or inserting table rows changes which line is
// heard. The result -1 means say nothing, and -2 that the category has no rules. Within a category
// the first test that fits wins, so the order of the tests is part of the rules.
sInt sCommentVariant(sInt category, const sCommentJump& v) {
  // Several categories keep their best line for this and otherwise fall back to the one before it
  // or to silence.
  const sBool perfect = v.j && v.q > 0.8f && v.f > 0.7f && v.e < 0.2f;
  switch (category) {
    case 10: case 11: case 12: case 13: case 14:
      if (v.tr == sCOMMENT_NOTREND) return -1;
      if (v.tr >= 10) return 0;
      if (v.tr > -10) return 1;
      return 2;
    case 19:
      if (v.nc && v.q > 0.7f && v.a52 < 0.6f) return 0;
      if (v.q <= 0.7f) return 1;
      if (v.nc && v.q <= 0.85f && v.a52 > 0.6f && v.a52 <= 0.8f) return 2;
      if (v.nc && v.j && v.q > 0.85f && v.e < 0.15f && v.e2 < 0.1f && v.a52 > 0.8f && v.a52 <= 1) return 3;
      return -1;
    case 20:
      // Tested before the next line, which would otherwise also take values of e above 0.5.
      if (v.j && v.e > 0.5f) return 4;
      if (v.j && (v.e >= 0.35f || v.e2 >= 0.2f)) return 0;
      if (v.j && v.q > 0.7f && v.e >= 0.1f && v.e < 0.25f) return 1;
      if (v.j && v.q > 0.8f && v.e >= 0 && v.e < 0.1f && v.e2 >= 0 && v.e2 < 0.05f) return 2;
      if (!v.j && v.e < 0.2f) return 3;
      if (!v.j && v.e > 0.5f) return 5;
      return -1;
    case 21:
      // Both values must be high here. The next two tests take the cases where one is high and the
      // other low.
      if (v.e >= 0.6f && v.e2 >= 0.4f) return 0;
      if (v.e <= 0.3f && v.e2 > 0.2f) return 1;
      if (v.e >= 0.3f && v.e2 <= 0.2f) return 2;
      if (v.q > 0.8f && ((v.e > 0.3f && v.e2 > 0.2f) || !v.j)) return 3;
      if (v.q <= 0.8f && v.e <= 0.3f && v.e2 <= 0.2f && v.j) return 4;
      return -1;
    case 22:
      if (v.f < 0.7f && v.u > 0.25f) return 1;
      if (v.f <= 0.6f) return 0;
      if (v.f > 0.6f && v.f <= 0.75f && v.w < 3) return 2;
      if (v.f > 0.75f && v.f <= 0.81f && v.w < 2) return 3;
      if (v.f > 0.81f && v.f <= 1 && v.w < 1) return perfect ? 4 : 3;
      return -1;
    case 23:
      if (v.j && v.q > 0.8f && v.e > 0 && v.e < 0.15f && v.e2 > 0 && v.e2 < 0.1f) {
        if (v.u > 0.17f) return 0;
        if (v.f < 0.5f) return 2;
        if (v.f < 0.65f) return 1;
        return -1;
      }
      if (v.j && v.q > 0.8f && v.e < 0.25f && v.e2 < 0.15f) return -1;
      if (v.f > 0.75f) return 3;
      return -1;
    case 24:
      // Values of w from 1.5 up to 2.5 are left without a line, and so is a low w if sp is 54 or
      // less.
      if (v.w >= 2.5f) return 0;
      if (v.w > 0.6f && v.w < 1.5f && v.b1 < 0.5f && v.sp > 54) return 1;
      if (v.w > 0.3f && v.w < 0.6f && v.b1 < 0.3f && v.sp > 54) return 2;
      // The best line needs a perfect jump; otherwise the line below it is used.
      if (v.w >= 0 && v.w < 0.3f && v.b1 < 0.3f && v.sp > 54) return perfect ? 3 : 2;
      return -1;
    case 25:
      // Four tests share the same lower limit on w, so their order sets the priority: a perfect
      // jump comes before m, then b1, then b2.
      if (v.w > 1.5f && perfect) return 3;
      if (v.w > 1.5f && v.m > 600) return 1;
      if (v.w > 1.5f && v.b1 > 0.3f) return 2;
      if (v.w > 1.5f && v.b2 > 0.3f) return 0;
      if (v.w < 0.7f && (v.q < 0.8f || v.f < 0.6f)) return 4;
      return -1;
    case 26:
      // The bands leave gaps on purpose of silence: exactly 10, from 30 to below 50, and exactly
      // 70 return -1.
      if (v.dp < 10) return 0;
      if (v.dp > 10 && v.dp < 30) return 1;
      if (v.dp >= 50 && v.dp < 70) return 2;
      if (v.dp > 70) return 3;
      return -1;
    case 27:
      if (v.xd > 20 && v.sp < 48) return 0;
      if (v.xd > 0 && v.xd <= 20 && v.sp > 54) return 1;
      if (v.xd <= 0 && v.sp > 57) return 2;
      return -1;
    case 28:
      if (v.sp < 45) return 0;
      // Both limits are open, so exactly 45 or 51 gives no line, while 57 belongs to the top band.
      if (v.sp > 45 && v.sp < 51) return 1;
      if (v.sp > 51 && v.sp < 57) return 2;
      if (v.sp >= 57) return perfect ? 3 : 2;
      return -1;
    case 29:
      if (v.xs > 10 && v.dp < 30) return 0;
      if (v.xs > 0 && v.xs <= 10 && v.dp > 55) return 1;
      if (v.xs <= 0 && v.dp > 70) return 2;
      return -1;
    case 30:
      // The middle bands are open at both ends, so tp 80 or 100 gives no line. Each band also has
      // its own demand on av or sp, and failing it means silence rather than another band.
      if (v.tp < 80 && v.av >= 5) return 0;
      if (v.tp > 80 && v.tp < 100 && v.av > 2) return 1;
      if (v.tp > 100 && v.tp < 120 && v.sp > 50) return 2;
      if (v.tp >= 120 && v.sp > 55) return 3;
      return -1;
    case 31:
      if (v.xt > 15 && v.sp < 55 && v.av >= 3) return 0;
      if (v.xt > -5 && v.xt <= 15) return 1;
      if (v.xt <= -5) return 2;
      return -1;
    case 32:
      // Categories 32 and 33 split at xt 10: this one speaks up to and including 10, the other
      // above it. Each of them stays silent in the other's half.
      if (v.xt > 10) return -1;
      if (v.q < 0.85f) return 0;
      if (v.e > 0.3f || v.e2 > 0.2f || !v.j) return 1;
      if (v.sp < 55 && v.w < 1.5f) return 2;
      if (v.m > 500 || v.b1 > 0.3f) return 3;
      if (v.w > 1.5f) return 4;
      return -1;
    case 33:
      if (v.xt <= 10) return -1;
      if (v.q < 0.8f) return 0;
      if (v.e > 0.4f || v.e2 > 0.3f || !v.j) return 1;
      // The same cascade as in category 32, with wider limits for e, e2, m, b1 and w and lower
      // ones for q and sp.
      if (v.sp < 50) return 2;
      if (v.m > 600 || v.b1 > 0.4f) return 3;
      if (v.w > 2) return 4;
      return -1;
    case 34:
      if (v.t3 == sCOMMENT_NOTREND) return -1;
      // The lowest band has extra demands. If t3 is -10 but av is below 3, none of the later tests
      // fits either and the result is -1.
      if (v.t3 <= -8 && v.av >= 3 && v.sp < 55) return 0;
      if (v.t3 > -8 && v.t3 < 8) return 1;
      if (v.t3 >= 8) return 2;
      return -1;
    case 35:
      switch (v.crash) {
        case 0: return 2;
        case 1: return 1;
        case 2: return 0;
        case 3: return 3;
        default: sFatal("coms: unknown crash kind!\n");
      }
    default:
      // Comment treats this as a fatal error. It is returned for a category that has no case
      // above, such as one whose single line needs no choice.
      return -2;
  }
}

// ---- host defaults ----

sBool sCommentHost::FileExists(const sChar* name) { return sFileExists(name); }
// The memory belongs to the caller and goes back through FreeFile, so a host that overrides one of
// the pair should override the other to match.
sU8* sCommentHost::LoadFile(const sChar* name, sInt* size) { return sLoadFile(name, size); }
void sCommentHost::FreeFile(sU8* data) { sFreeFile(data); }
// Plays from the file image in memory; the name is passed for hosts that want it and is ignored
// here.
void sCommentHost::PlayStream(const sChar*, const void* image, sInt size) {
  if (sound) sound->PlayStream(image, size);
}
// Without a sound system this reports silence, so PlayComment is not held up by it.
sBool sCommentHost::StreamPlaying() { return sSound && sSound->IsMusicPlaying(0); }
void sCommentHost::StopStream() {
  if (sSound) sSound->StopMusic(0);
}

// ---- the commentator ----

void sCommentator::FileName(sChar* out, sInt size, const sCommentRow& row, sInt number) const {
  // Language 0 uses the German folder and every other one the English. File numbers start at 1 and
  // have at least two digits: prefix 05_03_ with number 2 becomes 05_03_02.ogg.
  const sChar* folder = host->Language() == 0 ? "sound/voice/de/" : "sound/voice/en/";
  sSPrintF(out, size, "%s%s%02d.ogg", folder, row.prefix, number);
}

void sCommentator::ShuffleCommentGroup(sCommentBank* bank, sInt row) {
  sCommentRow& r = bank->rows[row];
  // Only the row's own slice of the pool is sorted by random keys, so the other rows keep their
  // order. A row's count cannot exceed the pool size, which is why that size is enough for the
  // keys.
  sF32 keys[sCOMMENT_POOL];
  for (sInt i = 0; i < r.count; i++) keys[i] = sRandomF(100);
  sSortByKey(bank->pool + r.poolOffset, keys, r.count, 0);
}

// Must run with probe set before lines are queued, since that pass counts the files and lays out
// the pool. Without probe only the on/off state is refreshed. The counts belong to the language
// that was set when probing.
void sCommentator::LoadCommentTable(sBool probe) {
  off = !host->CommentatorOn() || host->Training();
  if (!probe) return;
  bank->rowCount = sCOMMENT_ROWS;
  // Weights are kept per category and a zero is skipped, so it is enough for one row of a category
  // to carry one: row 92 gives category 16 a weight of 3, and the zeros in rows 93 to 97 do not
  // overwrite it.
  for (sInt i = 0; i < sCOMMENT_ROWS; i++)
    if (bank->rows[i].weight) bank->weights[bank->rows[i].category] = (sF32)bank->rows[i].weight;
  sChar name[128];
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) {
    sCommentRow& r = bank->rows[i];
    sInt n = 0;
    // A row cannot hold more files than the whole pool.
    while (n < sCOMMENT_POOL) {
      FileName(name, sizeof(name), r, n + 1);
      if (!host->FileExists(name)) break;
      n++;
    }
    r.count = n;
  }
  sInt sum = 0;
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) {
    sCommentRow& r = bank->rows[i];
    r.index = i;
    // Each row's slice starts where the previous one ended. Counts of 3, 0 and 2 give offsets 0, 3
    // and 3.
    r.poolOffset = sum;
    r.playPos = 0;
    sum += r.count;
    // The comparison is strict, so at least one place in the pool must remain free.
    sVERIFY(sum < sCOMMENT_POOL);
    // The pool holds file numbers counted from 0; Queue adds the 1 that the file names need.
    for (sInt k = 0; k < r.count; k++) bank->pool[r.poolOffset + k] = k;
    ShuffleCommentGroup(bank, i);
  }
}

void sCommentator::ResetCommentTimers() {
  if (off) return;
  for (sInt g = 0; g < sCOMMENT_GROUPS; g++) FreeCommentGroup(g);
  // Each category starts at a random share of up to half its weight. The order in which categories
  // come up therefore differs from one run to the next, even though PrepareCommentGroup itself has
  // no random choice.
  for (sInt c = 0; c < sCOMMENT_CATEGORIES; c++) usage[c] = sRandomF(bank->weights[c] / 2);
}

void sCommentator::Queue(sInt group, sInt row) {
  // Loads the file here, ahead of time, so that PlayComment can start it from memory. The play
  // position is not moved: a line that is prepared but not played will be offered again.
  Group& g = groups[group];
  // The limit is checked before the line is written, as the array of lines has a fixed size.
  if (g.count >= sCOMMENT_LINES) sFatal(group == 0 ? "too much intro coms!\n" : "comsam probs! \n");
  const sCommentRow& r = bank->rows[row];
  // A row without files names its first file, which the load then reports missing.
  const sInt number = r.count > 0 ? bank->pool[r.poolOffset + r.playPos] + 1 : 1;
  Line& l = g.lines[g.count];
  sChar* name = l.name;
  FileName(name, sizeof(l.name), r, number);
  l.size = 0;
  l.data = host->LoadFile(name, &l.size);
  if (!l.data) sFatal("cs-sample -%s- not found !\n", name);
  l.row = row;
  // Counted last, after the load has succeeded, so the count covers only lines with data.
  g.count++;
}

namespace {

// The hill's row from a pointer row; a hill number outside the table gets the pointer row itself.
sInt HillRow(sInt row, sInt hill) { return row + (hill >= 0 && hill < sCOMMENT_HILLS ? sCommentHillOffset[hill] : 0); }

// The cup event's intro category, or -1 when the kind has none for that event.
sInt CupCategory(sInt kind, sInt event, sInt events) {
  // The first event is tested before the last, so a cup with a single event gets the opening line.
  const sInt stage = event == 0 ? 0 : event == events - 1 ? 2 : 1;
  // Kinds 0 to 8 have three categories each in a row: the last event of kind 2 gives 40 + 6 + 2 =
  // 48. The kinds after them are listed one by one because some lack a line for certain stages.
  if (kind >= 0 && kind <= 8) return 40 + 3 * kind + stage;
  switch (kind) {
    case 9: return 67 + stage;
    case 10: return 70 + stage;
    case 11: return stage == 0 ? 73 : stage == 2 ? 75 : -1;
    case 12: return stage == 0 ? 76 : stage == 2 ? 78 : -1;
    case 13: return stage == 0 ? 79 : -1;
    case 14: return 82 + stage;
    default: return -1;
  }
}

}  // namespace

void sCommentator::PrepareIntro() {
  if (off) return;
  // Frees the old intro and sets both counters back, so that PlayIntroComment starts again from
  // the first line.
  FreeCommentGroup(0);
  introPos = 0;
  introTotal = 0;
  sInt draw[4];
  for (sInt i = 0; i < 4; i++) draw[i] = sRandomN(100);
  // For draws from 0 to 99 the general opening comes in 9 cases out of 100, and the closing line
  // decided below in 29.
  const sBool general = draw[1] > 90;
  dropLastIntro = draw[3] >= 71;
  const sInt type = host->SetupType();
  const sBool ranked = type != 0 && type != 5;
  sInt kind = 0, event = 0, events = 0;
  // Stays -1 outside a ranked cup. No category has that number, so no cup line is queued.
  const sInt cup = ranked && host->Cup(&kind, &event, &events) ? CupCategory(kind, event, events) : -1;
  // Lines are queued in table order, and that is also the order in which they are spoken. Category
  // 4 comes after all other intro rows, so when it is queued it is the last line, which
  // PlayIntroComment relies on when it shortens the intro.
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) {
    const sCommentRow& r = bank->rows[i];
    if (r.group != 0) continue;
    // Stays negative for a row that is not wanted. A hill's pointer row is replaced by the hill's
    // own: from row 2, hill 0 leads to row 3. Those rows are in group 8, so the loop does not meet
    // them directly.
    sInt row = -1;
    if (r.category == 0) row = general ? i : -1;
    else if (r.category == 5) row = HillRow(i, host->HillNumber());
    else if (r.category >= 40 && r.category <= 84) row = r.category == cup ? i : -1;
    else if (r.category == 2 || r.category == 3) row = i;
    else if (r.category == 4) row = dropLastIntro && ranked && !host->Team() ? i : -1;
    if (row < 0) continue;
    if (groups[0].count >= sCOMMENT_LINES) sFatal("too much intro coms!\n");
    Queue(0, row);
    introTotal++;
  }
}

void sCommentator::PrepareCommentGroup(sInt group) {
  if (off) return;
  // Group 0 is built by PrepareIntro, and group 8 holds rows that are reached only through a
  // pointer row.
  sVERIFY(group >= 1 && group <= 7);
  FreeCommentGroup(group);
  const sCommentConditions c = host->Conditions();
  sInt winner = -1;
  sF32 best = 0;
  for (sInt i = 0; i < sCOMMENT_ROWS; i++) {
    const sCommentRow& r = bank->rows[i];
    // Only rows of this group whose condition holds right now compete.
    if (r.group != group || !sCommentCondition(r.condition, c)) continue;
    const sF32 w = bank->weights[r.category];
    // The category with the least use for its weight wins, so a weight of 5 comes up more often
    // than one of 3. A usage of 2 at weight 5 scores 0.4 and loses to 0.9 at weight 3, which
    // scores 0.3. A category without weight is taken only if nothing else fits.
    const sF32 score = w > 0 ? usage[r.category] / w : 1e30f;
    // The strict comparison keeps the earlier row on a tie, so among rows of the same category the
    // first that fits is chosen.
    if (winner < 0 || score < best) winner = i, best = score;
  }
  Group& g = groups[group];
  if (winner < 0) return;
  const sInt category = bank->rows[winner].category;
  // Counts when the category is prepared, whether or not a line is played later.
  usage[category] += 1;
  g.category = category;
  switch (category) {
    // In these categories the row's condition has already made the choice, so the winning row is
    // the only line and Comment needs no variant.
    case 5: case 7: case 8: case 9: case 15: case 16: case 17: case 18: case 86:
      Queue(group, winner);
      break;
    case 36:
      Queue(group, HillRow(winner, host->HillNumber()));
      break;
    case 38: {
      // A nation beyond the rows of nations gets the pointer row's general line.
      const sInt row = winner + host->Nation();
      // Rows of nations follow their pointer row: nation 1 leads from row 152 to 153, while nation
      // 18 would land on row 170, which is in category 10. Nation 0 points at the pointer row
      // itself, and the first comparison stops a negative number.
      const sBool valid = row >= winner && row < sCOMMENT_ROWS && bank->rows[row].category == 39;
      Queue(group, valid ? row : winner);
      break;
    }
    default:
      // Loads the whole category in table order, so a line's index equals the number that
      // sCommentVariant returns.
      for (sInt i = 0; i < sCOMMENT_ROWS && g.count < sCOMMENT_LINES; i++)
        if (bank->rows[i].category == category) Queue(group, i);
      break;
  }
}

void sCommentator::Comment(sInt group, sBool force) {
  if (off) return;
  const Group& g = groups[group];
  // Happens when no row fitted at preparation or the group was not prepared. It is logged and not
  // treated as an error.
  if (g.count == 0) {
    sLog("no sample loaded! group:%d\n", group);
    return;
  }
  // The intro and groups with one line have nothing to choose between, and they respect the
  // caller's force.
  if (group == 0 || g.count == 1) {
    PlayComment(group, 0, force);
    return;
  }
  const sInt variant = sCommentVariant(g.category, host->Jump());
  if (variant == -2) sFatal("comsam probs! \n");
  // A chosen variant interrupts whatever is playing, regardless of the force argument. A variant
  // without a loaded line becomes -1, which PlayComment ignores.
  PlayComment(group, variant < g.count ? variant : -1, 1);
}

// Returns 1 only if the line was started, which PlayIntroComment uses to decide whether to move
// on. A negative line is the normal way of saying nothing.
sBool sCommentator::PlayComment(sInt group, sInt line, sBool force) {
  if (line < 0) return 0;
  if (!force && host->StreamPlaying()) return 0;
  Group& g = groups[group];
  if (line >= g.count) return 0;
  const Line& l = g.lines[line];
  sCommentRow& r = bank->rows[l.row];
  host->PlayStream(l.name, l.data, l.size);
  // Moves on only after a line has been played. Each file of the row is heard once before any
  // repeats: with 3 files, the third play wraps to 0 and shuffles again. The new order may begin
  // with the file just heard.
  if (r.count > 0 && ++r.playPos >= r.count) {
    r.playPos -= r.count;
    ShuffleCommentGroup(bank, l.row);
  }
  return 1;
}

void sCommentator::PlayIntroComment() {
  if (off) return;
  sVERIFY(introPos >= 0);
  // Meant to be called repeatedly: while a line is still playing nothing starts and the position
  // stays, so the lines follow one another without overlapping.
  if (introPos < groups[0].count && PlayComment(0, introPos, 0)) introPos++;
  // From the second pass on the closing line is dropped. The length is computed from introTotal,
  // which does not change, so repeated calls do not cut off more.
  if (host->Pass() >= 2 && dropLastIntro && introTotal > 0) groups[0].count = introTotal - 1;
}

void sCommentator::FreeCommentGroup(sInt group) {
  if (off) return;
  // The stream plays from the memory that is freed next, so it must be stopped first. This stops
  // whatever is playing, even if it belongs to another group.
  host->StopStream();
  FreeLines(group);
}

// Every loaded line, also those a shortened intro no longer counts.
void sCommentator::FreeLines(sInt group) {
  Group& g = groups[group];
  // Runs over the whole array instead of the count. Clearing each line afterwards makes a second
  // call harmless.
  for (Line& l : g.lines) {
    if (l.data) host->FreeFile(l.data);
    l = Line();
  }
  g.count = 0;
  g.category = -1;
}

void sCommentator::FreeCommentSamples() {
  // The intro in group 0 and the lines of group 7 stay loaded.
  for (sInt g = 1; g <= 6; g++) FreeCommentGroup(g);
}

void sCommentator::Release() {
  // Goes straight to FreeLines because FreeCommentGroup does nothing while the commentator is off;
  // lines loaded before he was switched off are released too.
  for (sInt g = 0; g < sCOMMENT_GROUPS; g++) FreeLines(g);
}
