#include "search_window.h"

#include "ui/app_context.h"

Form2::Form2(AppContext& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setObjectName(QStringLiteral("Form2"));
}

void Form2::FillNameList() {}
