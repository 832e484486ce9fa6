#pragma once
// The console's ticket preview picture: white, no border, keeps its drawing in
// a persistent image; a right click offers copying it to the clipboard.
#include <QImage>
#include <QWidget>

class QMenu;

class SeirikenPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDesignWidth = 220;   // 3300 twips
    static constexpr int kDesignHeight = 93;   // 1395 twips

    explicit SeirikenPreview(QWidget* parent = nullptr);

    void clear();                       // white, and repaint
    QImage& image() { return image_; }  // the draw target
    const QImage& image() const { return image_; }
    void setPictureSize(int w, int h);  // resizes widget and image (cleared)

    QMenu* MnuHide() const { return MnuHide_; }
    void MnuHideCopy_Click();           // image to the clipboard

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage image_;
    QMenu* MnuHide_ = nullptr;
};
