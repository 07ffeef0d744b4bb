#pragma once

#include <QObject>
#include <QPoint>
#include <Qt>

class QMimeData;
class QWidget;

// What a pane does while files dragged from the main file list pass over it. The tree pane and
// the playlist entry pane implement it.
class IPaneDropHandler {
public:
  virtual ~IPaneDropHandler() = default;
  // A drag offering the private format entered the pane.
  virtual void OnDropEnter() = 0;
  // The drag moved to `position`, in the coordinates of the watched widget.
  virtual void OnDropOver(const QPoint& position) = 0;
  // The drag left the pane without a drop.
  virtual void OnDropLeave() = 0;
  // The files were dropped at the last position given to OnDropOver.
  virtual void OnDropped() = 0;
};

// CPaneDropTarget: the drop target a pane attaches to the widget that receives its drag events
// (the viewport of an item view). It accepts only drags offering the private format of the main
// file list and never reads their contents: the handler acts on the main file list's selection.
// The effect is copy while Ctrl is held when the drag enters and move otherwise, kept for the
// whole drag; either way the source deletes nothing.
class CPaneDropTarget final : public QObject {
  Q_OBJECT
public:
  // Watches `target`, which accepts drops from now on; `handler` must outlive this object. The
  // target becomes the parent, so the drop target lives as long as the pane's widget.
  CPaneDropTarget(QWidget* target, IPaneDropHandler& handler);

  // Whether `data` offers the private format (kPrivateDragMime).
  static bool OffersPrivateFormat(const QMimeData* data);
  // Copy with Ctrl held, move otherwise.
  static Qt::DropAction EffectFor(Qt::KeyboardModifiers modifiers);

  // Whether a drag accepted at its entry is over the target now.
  bool IsDragActive() const { return m_bActive; }
  // The effect chosen when the current (or last) drag entered.
  Qt::DropAction Effect() const { return m_effect; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* m_pTarget;
  IPaneDropHandler& m_handler;
  bool m_bActive = false;
  Qt::DropAction m_effect = Qt::IgnoreAction;
};
