// Generators of the career data files, the jumper files and the hill information file, from the plain-text
// tables in data/career/.
#pragma once

namespace larkdata {
class DataSet;
// Trainers, wax technicians, events, sponsors and wax kinds into the main packfile.
void CareerFiles(DataSet& ds);
// The 216 computer jumpers and the five default humans into the main packfile.
void JumperFiles(DataSet& ds);
// "gamedata/rampinfo_u.raw": the 41 records of the hill information file.
void HillInfo(DataSet& ds);
}  // namespace larkdata
