// Exploring the curve on the window's diagram: wheel zoom, drag to pan, Ctrl+drag box zoom,
// double click back, the coordinates under the pointer, the diagram's context menu and the
// window-wide zoom, back and copy keys. Every change of view writes the new range into the
// four range fields and runs the plot update from them, as Enter does.
#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

#include "view.h"

class QAction;
class QEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QRubberBand;
class QWheelEvent;
class TForm1;

class TDiagramExplorer : public QObject {
 public:
  // Watches the form's diagram and shows the coordinates in label; adds the keys to the form.
  TDiagramExplorer(TForm1& form, QLabel& coordinates);
  ~TDiagramExplorer() override;

  // The actions of the context menu, in its order; the keys are theirs.
  QAction* ZoomInAction;   // Ctrl++ (also Ctrl+=), about the centre
  QAction* ZoomOutAction;  // Ctrl+-
  QAction* FitYAction;     // Minimal Y and Maximal Y fitted to the curve
  QAction* BackAction;     // Alt+Left, also a double click
  QAction* CopyAction;     // Ctrl+Shift+C: the diagram's bitmap onto the clipboard
  QAction* SaveAction;     // Save Diagram..., as its button
  QMenu* ContextMenu() const { return menu_; }

  // Writes view into the range fields and runs the plot update, and the derivative again when
  // it was shown; nothing happens when view is the one shown.
  void ShowView(const TViewRange& view);
  // Zooms both axes by ZoomStep about the plot area's centre, in or out.
  void ZoomAboutCentre(bool in);
  // The previous view, when there is one.
  void Back();
  // The coordinate text for a pixel of the diagram, empty outside the plot area.
  std::string CoordinatesAt(int column, int row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TViewMapping Mapping() const;
  bool CanChangeView() const;
  void Wheel(const QWheelEvent& event);
  void Press(const QMouseEvent& event);
  void Move(const QMouseEvent& event);
  void Release(const QMouseEvent& event);
  void EndDrag();
  void CancelBox();
  void ShowCoordinates(QPoint position);

  enum class TDrag { None, Pan, Box };

  TForm1& form_;
  QLabel& coordinates_;
  QMenu* menu_;
  QRubberBand* band_;
  TDrag drag_ = TDrag::None;
  QPoint dragStart_;
  TViewRange dragView_;  // the view when the drag started
};
