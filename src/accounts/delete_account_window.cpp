#include "delete_account_window.h"

#include "ui/app_context.h"

Form4::Form4(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form4"));
}

void Form4::FillNameList() {}
