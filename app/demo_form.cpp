/*
 * Builds the window by hand at the form's fixed geometry and connects the button to TDemoHandlers.
 * It hands TDemoHandlers a log callback that writes to the memo and to standard output, and a pair
 * of callbacks that hold the grid and the data source off during the open. The grid shows the
 * components' data source through a TDataSetTableModel that the form owns and gives to the view by
 * pointer. An exception that escapes a click becomes a message box instead of leaving the event
 * loop.
 */
#include "app/demo_form.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdio>
#include <exception>

#include "app/data_set_table_model.h"
#include "framework/data_source.h"

namespace tessil {
namespace {

constexpr QSize kFormSize{520, 656};
constexpr QRect kButtonPlace{16, 400, 481, 57};
constexpr QRect kGridPlace{8, 8, 489, 377};
constexpr QRect kMemoPlace{16, 464, 481, 153};

}  // namespace

// components_ is declared before handlers_, so it is built first and the reference that handlers_
// keeps is valid. The lambdas reach cxGrid1 only when they are called, which is after
// CreateControls.
TForm1::TForm1()
    : handlers_(components_, [this](const std::string& line) { AppendLog(line); },
                {.begin_update =
                     [this] {
                       // The grid neither repaints nor follows the dataset
                       // until the update ends.
                       cxGrid1->setUpdatesEnabled(false);
                       components_.DataSource1().SetEnabled(false);
                     },
                 .end_update =
                     [this] {
                       // The data source is enabled before the grid's updates, so the model
                       // follows the opened query before the view may repaint.
                       components_.DataSource1().SetEnabled(true);
                       cxGrid1->setUpdatesEnabled(true);
                       // Fetch and paint the first rows now, inside the time.
                       cxGrid1->viewport()->repaint();
                     }}) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  setFont(QFont("MS Sans Serif"));
  setFixedSize(kFormSize);
  CreateControls();
}

TForm1::~TForm1() {
  // The view lets go of the model before the model lets go of the data source.
  cxGrid1->setModel(nullptr);
}

void TForm1::CreateControls() {
  cxGrid1 = new QTableView(this);
  cxGrid1->setObjectName("cxGrid1");
  cxGrid1->setGeometry(kGridPlace);
  // model_ is not a Qt child of the form. It is destroyed before the QWidget base deletes the
  // view, which is why the destructor detaches the view first.
  model_ = std::make_unique<TDataSetTableModel>(components_.DataSource1());
  cxGrid1->setModel(model_.get());
  // Row height is the font height plus 4 pixels, so a 13-pixel font gives 17-pixel rows.
  cxGrid1->verticalHeader()->setDefaultSectionSize(cxGrid1->fontMetrics().height() + 4);

  Button1 = new QPushButton("Button1", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(kButtonPlace);
  // The lambda calls TForm1::Button1Click, so a click's exception is caught here and not inside
  // Qt's signal dispatch.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(kMemoPlace);
  // The memo is read-only, so the log holds only the lines AppendLog adds.
  Memo1->setReadOnly(true);
}

void TForm1::Button1Click() {
  try {
    handlers_.Button1Click();
  } catch (const std::exception& error) {
    ShowError(error.what());
  }
}

QStringList TForm1::LogLines() const {
  // Empty lines are dropped, so an empty memo gives an empty list.
  return Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
}

void TForm1::AppendLog(const std::string& line) {
  Memo1->appendPlainText(QString::fromStdString(line));
  std::printf("%s\n", line.c_str());
  // Each line is flushed at once so that a script reading standard output sees it when it is
  // logged.
  std::fflush(stdout);
}

void TForm1::ShowError(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), QString::fromStdString(message),
                              QMessageBox::Ok, this);
  // open() shows the box window-modal without a nested event loop, so a scripted run goes on;
  // WA_DeleteOnClose frees the box when it closes.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace tessil
