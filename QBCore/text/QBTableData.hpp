#pragma once
// A parsed markdown table, the table editor's model.
#include <string>
#include <vector>

struct QBTableData {
    struct Column {
        enum class Alignment { left, center, right, none };
        std::string name;
        Alignment alignment = Alignment::none;
        friend bool operator==(const Column&, const Column&) = default;
    };
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;
    friend bool operator==(const QBTableData&, const QBTableData&) = default;
};
