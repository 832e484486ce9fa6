#pragma once
// A text label on the panel that keeps its place in panel pixels and is shown
// `zoom` times larger by a scaled painter, so the text stays sharp.
#include <QLabel>

class PanelLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The place at zoom 1; the widget's geometry is this times the zoom.
    QRect place() const { return zoom_ == 1 ? geometry() : place_; }
    void setPlace(const QRect& place);
    int zoom() const { return zoom_; }
    void setZoom(int zoom);
    // Paints the text at `factor` times the label's own size onto p at the origin.
    void paintScaled(QPainter& p, int factor) const;

    // What the label covers: the part of `face` (a picture in panel pixels) inside
    // `area` and under the label is painted beneath the text. A null face: none.
    void setCover(const QImage& face, const QRect& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCover(QPainter& p, int factor) const;

    QImage coverFace_;
    QRect coverArea_;
    QRect place_;
    int zoom_ = 1;
};
