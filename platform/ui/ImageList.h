#pragma once
// An image list: pictures under text keys (and by position from 1).
#include <QIcon>
#include <QObject>
#include <string>
#include <vector>

namespace ui {

class ImageList : public QObject {
    Q_OBJECT
public:
    explicit ImageList(QObject* parent = nullptr) : QObject(parent) {}

    int Count() const { return static_cast<int>(items_.size()); }
    // Adds a picture; a key already in use is error 35602.
    void Add(const std::string& key, const QIcon& icon);
    bool HasKey(const std::string& key) const;
    // The picture of a key or of a position from 1; error 35601 when there is none.
    QIcon Icon(const std::string& key) const;
    QIcon Icon(int index) const;
    std::string Key(int index) const;
    void Clear() { items_.clear(); }

private:
    std::vector<std::pair<std::string, QIcon>> items_;
};

}  // namespace ui
