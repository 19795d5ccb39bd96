// A sensitive setting's row state. The stored value never comes back to the page: the row only
// knows whether one is stored. An empty field is never saved (that would erase the stored value
// by accident); removing it is a confirmed action of its own.
import { useState } from 'react';
import { api, errorMessage } from '../../api/api';
import { showError } from '../../stores/toastStore';
import { saveSetting, toast } from './feedback';
import type { SecretValue } from './settingsValues';
import { askConfirm } from '../../stores/confirmStore';

export interface SecretSettingOptions {
  settingKey: string;
  /** The toast's subject: "<label> sauvegarde", "<label> supprime". */
  label: string;
  initial: SecretValue;
  removeQuestion: string;
  /** The error text for a value that must not be stored, or null when it may. */
  validate?: (text: string) => string | null;
  /** Leaves the saved text in the field, for a value the user copies to other machines. */
  keepAfterSave?: boolean;
}

export interface SecretSetting {
  text: string;
  setText: (text: string) => void;
  configured: boolean;
  setConfigured: (configured: boolean) => void;
  save: () => Promise<void>;
  remove: () => Promise<void>;
}

export function useSecretSetting(options: SecretSettingOptions): SecretSetting {
  const { settingKey, label, initial, removeQuestion, validate, keepAfterSave } = options;
  const [text, setText] = useState(initial.text);
  const [configured, setConfigured] = useState(initial.configured);

  const save = async () => {
    if (text === '') return;
    const refusal = validate?.(text) ?? null;
    if (refusal !== null) {
      showError(refusal);
      return;
    }
    if (!(await saveSetting(settingKey, text, label))) return;
    if (!keepAfterSave) setText('');
    setConfigured(true);
  };

  const remove = async () => {
    if (!(await askConfirm(removeQuestion))) return;
    try {
      await api.setSetting(settingKey, '');
    } catch (e) {
      showError(errorMessage(e));
      return;
    }
    setText('');
    setConfigured(false);
    toast(`${label} supprime`);
  };

  return { text, setText, configured, setConfigured, save, remove };
}
