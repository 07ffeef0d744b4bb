/*
 * Filters the drag events of one widget and turns them into calls on a drop handler. The entry of
 * a drag decides everything: it sets m_bActive and the effect, and later moves, the leave and the
 * drop only follow that decision. Every drag event is consumed here, so the widget's own drag
 * handling never sees it.
 */
#include "ui/panes/PaneDropTarget.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QWidget>

#include "ui/panes/MelodromeView.h"

CPaneDropTarget::CPaneDropTarget(QWidget* target, IPaneDropHandler& handler)
    : QObject(target), m_pTarget(target), m_handler(handler) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool CPaneDropTarget::OffersPrivateFormat(const QMimeData* data) {
  return data != nullptr && data->hasFormat(QString::fromLatin1(kPrivateDragMime));
}

// Only Ctrl is tested, so Ctrl with Shift still means copy.
Qt::DropAction CPaneDropTarget::EffectFor(Qt::KeyboardModifiers modifiers) {
  return modifiers.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

bool CPaneDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_pTarget) return false;
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* enter = static_cast<QDragEnterEvent*>(event);
      m_bActive = OffersPrivateFormat(enter->mimeData());
      if (!m_bActive) {
        m_effect = Qt::IgnoreAction;
        enter->ignore();
        return true;
      }
      // Stored once, so pressing or releasing Ctrl later in the drag changes nothing.
      m_effect = EffectFor(enter->modifiers());
      m_handler.OnDropEnter();
      enter->setDropAction(m_effect);
      enter->accept();
      return true;
    }
    case QEvent::DragMove: {
      auto* move = static_cast<QDragMoveEvent*>(event);
      if (!m_bActive) {
        move->ignore();
        return true;
      }
      m_handler.OnDropOver(move->position().toPoint());
      move->setDropAction(m_effect);
      // Accepted over the whole widget, so the cursor does not flicker between the nodes; a drop
      // outside any node does nothing.
      move->accept();
      return true;
    }
    case QEvent::DragLeave:
      if (m_bActive) {
        m_bActive = false;
        m_handler.OnDropLeave();
      }
      event->accept();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!m_bActive || !OffersPrivateFormat(drop->mimeData())) {
        m_bActive = false;
        drop->ignore();
        return true;
      }
      // Cleared before OnDropped runs, so IsDragActive is already false inside the handler.
      // OnDropLeave is not called after a drop, which leaves the handler to tidy up in OnDropped.
      m_bActive = false;
      drop->setDropAction(m_effect);
      drop->accept();
      m_handler.OnDropped();
      return true;
    }
    default:
      return false;
  }
}
