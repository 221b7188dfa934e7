/*
 * Builds a window with a vertical toolbar on the left and a stack of four pages on the right. Each
 * toolbar action's triggered signal runs its own slot, which selects a page by a fixed index in
 * the stack. The constructor's addWidget() order and the numbers in the slots therefore have to
 * agree. The page widgets are created once and stay alive while hidden, so switching pages does
 * not rebuild them.
 */
#include "app/CIConfigWidget.h"
#include "ui_CIConfigWidget.h"

#include "lutron/LutronSetupWidget.h"
#include "setup/QuiloSetupWidget.h"
#include "iport/iPortSetupWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const char *const kBuildNumber = "88";
}

CIConfigWidget::CIConfigWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::CIConfigWidget)
{
    ui->setupUi(this);
    // Set before the pages are constructed, so it already holds the parent when they are given
    // this widget.
    my_pParent = parent;

    my_pInfoLabel = new QLabel(this);
    my_pInfoLabel->setText(QStringLiteral("\nUse this program to configure Quilo players as part of a custom integration installation.\n\n"
                                          "This software uses libraries from the Qt Project under the LGPL version 2.1.\n\n\n"
                                          "Version 1.4.0 build ")
                           + QLatin1String(kBuildNumber));
    my_pInfoLabel->setAlignment(Qt::AlignTop);
    my_pInfoLabel->setWordWrap(true);
    my_pInfoLabel->setMargin(20);

    my_pLutronSetupWidget = new LutronSetupWidget(this);
    my_piPortSetupWidget = new iPortSetupWidget(this);
    my_pQuiloSetupWidget = new QuiloSetupWidget(this);

    // Actions created with the group as parent join it automatically, and the exclusive group
    // unchecks the previous action when another is checked.
    auto *pActionGroup = new QActionGroup(this);
    pActionGroup->setExclusive(true);
    my_pInfoAction = new QAction(QIcon(QStringLiteral(":/images/Images/info.png")), QStringLiteral("Info"), pActionGroup);
    my_pLutronAction = new QAction(QIcon(QStringLiteral(":/images/Images/lutronLogo.png")), QStringLiteral("Lutron"), pActionGroup);
    my_piPortAction = new QAction(QIcon(QStringLiteral(":/images/Images/iPortLogo.png")), QStringLiteral("iPort"), pActionGroup);
    my_pQuiloAction = new QAction(QIcon(QStringLiteral(":/images/QuiloLogo.png")), QStringLiteral("Quilo"), pActionGroup);
    // The group's exclusivity works on checkable actions, and the setChecked() call further down
    // has no effect on an action that is not checkable.
    for (QAction *pAction : {my_pInfoAction, my_pLutronAction, my_piPortAction, my_pQuiloAction})
        pAction->setCheckable(true);

    my_pToolBar = new QToolBar(QStringLiteral("Config"), this);
    my_pToolBar->setObjectName(QStringLiteral("icConfig"));
    my_pToolBar->setIconSize(QSize(80, 80));
    my_pToolBar->setOrientation(Qt::Vertical);
    my_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    my_pToolBar->setMovable(false);
    my_pToolBar->setFloatable(false);
    my_pToolBar->setMinimumWidth(100);
    // "boarder" is how the style sheet has always read; Qt ignores it.
    my_pToolBar->setStyleSheet(QStringLiteral("QToolBar{boarder: 0px solid transparent}"));

    my_pToolBar->addAction(my_pInfoAction);
    my_pToolBar->addSeparator();
    my_pToolBar->addAction(my_pQuiloAction);
    my_pToolBar->addSeparator();
    // The toolbar order is Info, Quilo, Lutron, iPort, which differs from the page order in the
    // stack; a button's position says nothing about its page index.
    connect(my_pQuiloAction, &QAction::triggered, this, &CIConfigWidget::QuiloSetupActionSlot);
    connect(my_pInfoAction, &QAction::triggered, this, &CIConfigWidget::infoSetupActionSlot);
    my_pToolBar->addAction(my_pLutronAction);
    my_pToolBar->addSeparator();
    connect(my_pLutronAction, &QAction::triggered, this, &CIConfigWidget::lutronSetupActionSlot);
    my_pToolBar->addAction(my_piPortAction);
    my_pToolBar->addSeparator();
    connect(my_piPortAction, &QAction::triggered, this, &CIConfigWidget::iPortSetupActionSlot);

    // setChecked() emits toggled but not triggered, so no slot runs here, where my_pStackedWidget
    // is still null. The button matches the page shown because the info page is added first and a
    // stack starts on its first widget.
    my_pInfoAction->setChecked(true);

    my_pToolBarLayout = new QVBoxLayout();
    my_pToolBarLayout->addWidget(my_pToolBar);

    my_pStackedWidget = new QStackedWidget(this);
    my_pStackedWidget->setStyleSheet(QStringLiteral("QStackedWidget {border: 1px solid grey}"));
    my_pPageLayout = new QVBoxLayout();
    my_pPageLayout->addWidget(my_pStackedWidget);
    // The order gives the indices used by the slots: 0 info, 1 Lutron, 2 iPort, 3 Quilo. Inserting
    // a page in between shifts the later numbers. addWidget() also makes the stack the parent of
    // each page.
    my_pStackedWidget->addWidget(my_pInfoLabel);
    my_pStackedWidget->addWidget(my_pLutronSetupWidget);
    my_pStackedWidget->addWidget(my_piPortSetupWidget);
    my_pStackedWidget->addWidget(my_pQuiloSetupWidget);

    auto *pMainLayout = new QHBoxLayout();
    pMainLayout->addLayout(my_pToolBarLayout);
    pMainLayout->addLayout(my_pPageLayout);
    setLayout(pMainLayout);
}

CIConfigWidget::~CIConfigWidget()
{
    // This frees just the generated struct of pointers; the widgets themselves are children and go
    // with the QWidget base.
    delete ui;
}

void CIConfigWidget::lutronSetupActionSlot()
{
    qDebug().noquote() << QStringLiteral("lutronSetupActionSlot");
    if (my_pStackedWidget->currentIndex() != 1)
        my_pStackedWidget->setCurrentIndex(1);
}

void CIConfigWidget::iPortSetupActionSlot()
{
    if (my_pStackedWidget->currentIndex() != 2)
        my_pStackedWidget->setCurrentIndex(2);
}

void CIConfigWidget::infoSetupActionSlot()
{
    if (my_pStackedWidget->currentIndex() != 0)
        my_pStackedWidget->setCurrentIndex(0);
}

void CIConfigWidget::QuiloSetupActionSlot()
{
    if (my_pStackedWidget->currentIndex() != 3)
        my_pStackedWidget->setCurrentIndex(3);
}
