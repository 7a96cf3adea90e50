// TForm1: the demo's one window: the grid of the query's rows at the top,
// the button below it and the time-stamp log at the bottom, at the sizes
// and places of the form description. The form owns its components
// (TDemoComponents) and hands its button and start-up to TDemoHandlers;
// an error a click raises goes to the application's handler
// (ShowError), and the program keeps running.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/demo_components.h"
#include "app/demo_handlers.h"

class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace tessil {

class TDataSetTableModel;

class TForm1 : public QWidget {
 public:
  TForm1();
  ~TForm1() override;

  // Points the database at `folder`.
  void FormCreate(const std::string& folder) { handlers_.FormCreate(folder); }
  // The button's handler; an error goes to ShowError.
  void Button1Click();

  TDemoComponents& Components() { return components_; }
  const TDataSetTableModel& GridModel() const { return *model_; }
  // The lines of the log, in order.
  QStringList LogLines() const;

 private:
  void CreateControls();
  void AppendLog(const std::string& line);
  // The application's default handler: the message on standard error and
  // in a box that does not block the window.
  void ShowError(const std::string& message);

  TDemoComponents components_;
  TDemoHandlers handlers_;
  std::unique_ptr<TDataSetTableModel> model_;
  QPushButton* Button1 = nullptr;
  QTableView* cxGrid1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
};

}  // namespace tessil
