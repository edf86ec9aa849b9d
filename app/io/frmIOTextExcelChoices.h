#pragma once
// What the text and Excel wizard's files share: reading and setting a group of
// option buttons or a combo box's item data, and a path's extension in capitals.
// Included by the frmIOTextExcel*.cpp files alone.
#include <QComboBox>
#include <QRadioButton>
#include <array>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <string>

namespace textexcel {

inline std::string upperExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

template <size_t N>
int selectedIndex(const std::array<QRadioButton*, N>& group) {
    for (size_t i = 0; i < N; ++i)
        if (group[i]->isChecked()) return static_cast<int>(i);
    return 0;
}

template <size_t N>
void selectIndex(const std::array<QRadioButton*, N>& group, int i) {
    group[static_cast<size_t>(i >= 0 && static_cast<size_t>(i) < N ? i : 0)]->setChecked(true);
}

inline int itemData(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentData().toInt(); }
inline void selectData(QComboBox* c, int v) { c->setCurrentIndex(c->findData(v)); }

}  // namespace textexcel
