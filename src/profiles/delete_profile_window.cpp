#include "delete_profile_window.h"

#include "ui/app_context.h"

Form1::Form1(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form1"));
}

void Form1::FillNameList() {}
