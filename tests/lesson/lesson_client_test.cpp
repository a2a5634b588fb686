// The lesson's address as a pupil or a school types it, made the base the
// client's routes are resolved against.
#include "lesson/lesson_client.h"
#include "storage/error.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Address {
    QString typed;
    QString base; // empty: refused
};

class LessonAddress : public testing::TestWithParam<Address> { };

TEST_P(LessonAddress, IsTakenAsTheBaseOfTheRoutesOrRefused)
{
    const Address& address = GetParam();
    if (address.base.isEmpty()) {
        EXPECT_THROW(lesson_address(address.typed), AppError);
        return;
    }
    const QUrl base = lesson_address(address.typed);
    EXPECT_EQ(base.toString(), address.base);
    // A school behind a path keeps it for every route.
    EXPECT_EQ(base.resolved(QUrl(u"api/view"_s)).toString(), address.base + u"api/view"_s);
}

INSTANTIATE_TEST_SUITE_P(Typed, LessonAddress,
    testing::Values(Address { u"192.168.1.10:8080"_s, u"http://192.168.1.10:8080/"_s },
        Address { u"  192.168.1.10:8080  "_s, u"http://192.168.1.10:8080/"_s },
        Address { u"http://192.168.1.10:8080/"_s, u"http://192.168.1.10:8080/"_s },
        Address { u"HTTP://teacher.school/lesson"_s, u"http://teacher.school/lesson/"_s },
        Address { u"https://teacher.school/"_s, u"https://teacher.school/"_s },
        Address { u"[::1]:8080"_s, u"http://[::1]:8080/"_s }, Address { u""_s, {} }, Address { u"   "_s, {} },
        Address { u"ftp://teacher.school/"_s, {} }, Address { u"http://"_s, {} },
        Address { u"http://pupil:secret@teacher.school/"_s, {} }, Address { u"teacher.school/?q=1"_s, {} },
        Address { u"192.168.1.10:port"_s, {} }));

} // namespace
