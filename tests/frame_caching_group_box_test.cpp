// The input groups keep a picture of their frame: they must look exactly
// like a plain group box, also after whatever the style draws from changed.
#include "app/FrameCachingGroupBox.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

class FrameCachingGroupBoxTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        style_.reset(QStyleFactory::create(QString::fromLatin1(GetParam())));
        ASSERT_NE(style_, nullptr) << GetParam();
        for (QGroupBox *group : {static_cast<QGroupBox *>(&cached_), &plain_}) {
            group->setStyle(style_.get());
            group->setGeometry(0, 0, 185, 137);
            // As in the window: opaque, untitled.
            group->setAutoFillBackground(true);
        }
    }

    // Applies `change` to both groups and compares their pictures; the cached
    // one has been painted before, so a stale picture would show.
    void ExpectSameAfter(const char *what, const std::function<void(QGroupBox &)> &change)
    {
        ASSERT_FALSE(cached_.grab().isNull());
        change(cached_);
        change(plain_);
        const QImage cached = cached_.grab().toImage();
        const QImage plain = plain_.grab().toImage();
        ASSERT_EQ(cached.size(), plain.size()) << what;
        EXPECT_TRUE(cached == plain) << what << " in style " << GetParam();
    }

    std::unique_ptr<QStyle> style_;
    FrameCachingGroupBox cached_;
    QGroupBox plain_;
};

TEST_P(FrameCachingGroupBoxTest, LooksLikeAPlainGroupBoxThroughEveryChange)
{
    ExpectSameAfter("first paint", [](QGroupBox &) {});
    ExpectSameAfter("second paint", [](QGroupBox &) {});
    ExpectSameAfter("resize", [](QGroupBox &group) { group.resize(153, 100); });
    ExpectSameAfter("palette", [](QGroupBox &group) {
        QPalette palette = group.palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Light, QPalette::Dark,
                                         QPalette::Mid, QPalette::Shadow})
            palette.setColor(role, QColor(40 + 20 * int(role), 90, 160));
        group.setPalette(palette);
    });
    ExpectSameAfter("disabled", [](QGroupBox &group) { group.setEnabled(false); });
    ExpectSameAfter("enabled", [](QGroupBox &group) { group.setEnabled(true); });
    ExpectSameAfter("flat", [](QGroupBox &group) { group.setFlat(true); });
    ExpectSameAfter("not flat", [](QGroupBox &group) { group.setFlat(false); });
    ExpectSameAfter("title", [](QGroupBox &group) { group.setTitle(QStringLiteral("Analog Inputs")); });
    ExpectSameAfter("checkable", [](QGroupBox &group) { group.setCheckable(true); });
    ExpectSameAfter("untitled again", [](QGroupBox &group) {
        group.setCheckable(false);
        group.setTitle(QString());
    });
    ExpectSameAfter("right to left", [](QGroupBox &group) { group.setLayoutDirection(Qt::RightToLeft); });
}

TEST_P(FrameCachingGroupBoxTest, AnotherStyleRedrawsThePicture)
{
    const QString other = QString::fromLatin1(GetParam()) == QStringLiteral("Fusion")
                              ? QStringLiteral("Windows")
                              : QStringLiteral("Fusion");
    std::unique_ptr<QStyle> otherStyle(QStyleFactory::create(other));
    ASSERT_NE(otherStyle, nullptr);
    ExpectSameAfter("style", [&](QGroupBox &group) { group.setStyle(otherStyle.get()); });
    // Back to the first, which the picture was not last drawn with.
    ExpectSameAfter("style back", [&](QGroupBox &group) { group.setStyle(style_.get()); });
    // Styles must outlive the widgets that use them.
    cached_.setStyle(nullptr);
    plain_.setStyle(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Styles, FrameCachingGroupBoxTest, ::testing::Values("Fusion", "Windows"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
