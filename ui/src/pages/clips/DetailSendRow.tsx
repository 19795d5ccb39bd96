// The send row of the clip detail: translate, send to Notion, send to Discord.
import { BookOpen, Check, Languages, MessageSquare } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { api } from '../../api/api';
import type { NotionPage } from '../../api/types';
import { cn } from '../../lib/ui';
import { DetailButton } from './DetailButton';
import { NotionPicker } from './NotionPicker';
import { Spinner } from './Spinner';
import type { useDetailTranslation } from './useDetailTranslation';
import { useTimedSend, type SendStatus } from './useTimedSend';

function SendButton({
  testId,
  label,
  icon,
  status,
  doneClass,
  onClick,
}: {
  testId: string;
  label: string;
  icon: ReactNode;
  status: SendStatus;
  doneClass: string;
  onClick: () => void;
}) {
  const face: Record<SendStatus, [ReactNode, string]> = {
    idle: [icon, label],
    sending: [<Spinner />, label],
    done: [<Check size={12} />, 'Envoye'],
    error: [icon, 'Erreur'],
  };
  const [shownIcon, shownLabel] = face[status];
  return (
    <DetailButton
      testId={testId}
      icon={shownIcon}
      label={shownLabel}
      disabled={status === 'sending'}
      onClick={onClick}
      className={cn(status === 'done' && doneClass, status === 'error' && 'text-red-400')}
    />
  );
}

export interface DetailSendRowProps {
  clipId: string;
  translation: ReturnType<typeof useDetailTranslation>;
}

export function DetailSendRow({ clipId, translation }: DetailSendRowProps) {
  const notion = useTimedSend();
  const discord = useTimedSend();
  const [pickerOpen, setPickerOpen] = useState(false);

  const sendToNotion = (page: NotionPage) => {
    setPickerOpen(false);
    void notion.run(() => api.notionAppendClip(clipId, page.id));
  };

  return (
    <div className="flex flex-wrap items-center gap-1">
      <DetailButton
        testId="detail-translate"
        icon={translation.translating ? <Spinner /> : <Languages size={12} />}
        label={translation.translating ? 'Traduction...' : 'Traduire'}
        disabled={translation.translating}
        onClick={() => void translation.translate()}
      />
      <SendButton
        testId="detail-notion"
        label="Notion"
        icon={<BookOpen size={12} />}
        status={notion.status}
        doneClass="text-accent-secondary"
        onClick={() => setPickerOpen(true)}
      />
      <SendButton
        testId="detail-discord"
        label="Discord"
        icon={<MessageSquare size={12} />}
        status={discord.status}
        doneClass="text-indigo-400"
        onClick={() => void discord.run(() => api.discordSendClip(clipId))}
      />
      {pickerOpen && <NotionPicker variant="dialog" onPick={sendToNotion} onClose={() => setPickerOpen(false)} />}
    </div>
  );
}
