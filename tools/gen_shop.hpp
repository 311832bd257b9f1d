// The shop catalogue files and the shop sprite sets of the free data set.
#pragma once

#include <string>
#include <vector>

namespace larkdata {

class DataSet;
const std::vector<std::string>& ShopSources();
// The catalogue files and the sprite name list alone (without the sprite sets).
void ShopCatalogue(DataSet& ds);
void ShopFiles(DataSet& ds);

}  // namespace larkdata
