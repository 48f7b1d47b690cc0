#pragma once

#include "forms/StoreDesk.h"
#include "forms/Unit1.h"

#include <QCoreApplication>
#include <QTest>

#include <chrono>

// Waits on the window's thread for what the desk answers, as the operator sees it.
class DeskOutcomes {
public:
    // Counts the outcomes drawn from now on, the desk's own drawing first.
    explicit DeskOutcomes(TForm1& form) : m_form(form)
    {
        QObject::connect(&form.Desk(), &desk::LendingDesk::decided, &form, [this] { ++m_drawn; });
    }

    // Until the store's thread has done all it was asked, and its answers are drawn.
    void settle() const
    {
        bool done = false;
        dynamic_cast<desk::StoreDesk&>(m_form.Desk()).runOnStore([&](store::LendingStore&, const std::vector<store::Loan>&) { return [&] { done = true; }; },
                                                                 {});
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Seconds from Enter in the student field, both fields filled, to the lend's outcome drawn.
    double lend(const QString& equipment, const QString& student)
    {
        m_form.Edit1->setText(equipment);
        m_form.Edit2->setText(student);
        m_form.Edit2->setFocus();
        const int before = m_drawn;
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(m_form.Edit2, Qt::Key_Return);
        while (m_drawn == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    TForm1& m_form;
    int m_drawn = 0;
};
