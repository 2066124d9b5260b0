// SPDX-License-Identifier: MIT
// The system's step numbers: fixed labels of the run sequence. They appear in messages
// ("Error 62 has occurred in line # 690") and are where the error trap resumes a run, so
// they are never renumbered. Only the steps the code names are listed: a step that is
// never current when a failure can be raised, nor a place to resume, needs no name.
#pragma once

#include <cstdint>

namespace fbwidth::failure {

enum class Step : std::uint16_t {
  k10 = 10,
  k120 = 120,
  k130 = 130,
  k140 = 140,
  k150 = 150,
  k160 = 160,
  k170 = 170,
  k180 = 180,
  k190 = 190,
  k230 = 230,
  k310 = 310,
  k330 = 330,
  k350 = 350,
  k370 = 370,
  k390 = 390,
  k400 = 400,
  k410 = 410,
  k420 = 420,
  k430 = 430,
  k440 = 440,
  k450 = 450,
  k460 = 460,
  k470 = 470,
  k480 = 480,
  k490 = 490,
  k500 = 500,
  k510 = 510,
  k520 = 520,
  k530 = 530,
  k540 = 540,
  k550 = 550,
  k560 = 560,
  k570 = 570,
  k580 = 580,
  k590 = 590,
  k600 = 600,
  k610 = 610,
  k620 = 620,
  k630 = 630,
  k640 = 640,
  k670 = 670,
  k680 = 680,
  k690 = 690,
  k700 = 700,
  k710 = 710,
  k740 = 740,
  k750 = 750,
  k760 = 760,
  k770 = 770,
  k780 = 780,
  k790 = 790,
  k800 = 800,
  k801 = 801,
  k802 = 802,
  k810 = 810,
  k820 = 820,
  k930 = 930,
  k940 = 940,
  k960 = 960,
  k970 = 970,
  k980 = 980,
  k990 = 990,
  k1000 = 1000,
  k1010 = 1010,
  k1020 = 1020,
  k1030 = 1030,
  k1040 = 1040,
  k1050 = 1050,
  k1060 = 1060,
  k1065 = 1065,
  k1070 = 1070,
  k1080 = 1080,
  k1090 = 1090,
  k1100 = 1100,
  k1110 = 1110,
  k1120 = 1120,
  k1130 = 1130,
  k1140 = 1140,
  k1150 = 1150,
  k1155 = 1155,
  k1160 = 1160,
  k9999 = 9999,
};

// The step's number as it appears in messages.
constexpr std::uint16_t number(Step step) {
  return static_cast<std::uint16_t>(step);
}

}  // namespace fbwidth::failure
