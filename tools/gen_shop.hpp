// The shop catalogue files of the free data set.
#pragma once

#include <string>
#include <vector>

namespace larkdata {

class DataSet;
const std::vector<std::string>& ShopSources();
void ShopFiles(DataSet& ds);

}  // namespace larkdata
