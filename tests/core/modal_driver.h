#pragma once
// Answers a modal form the way a user would: once a form of type T is the active modal window,
// `answer` gets it (and presses its buttons). A form that never comes fails the test.
#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace karto::test {

template <class T> void WhenModal(std::function<void(T*)> answer, int timeoutMs = 10000)
{
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, answer] {
        if (auto* form = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(form);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the modal form " << T::staticMetaObject.className() << " was never shown";
        }
    });
    timer->start(5);
}

} // namespace karto::test
