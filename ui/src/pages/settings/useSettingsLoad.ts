// The values of one visit: the initial ones until every read has answered, then the stored ones.
// Start at log-on is asked only once the settings have been read.
import { useEffect, useRef, useState } from 'react';
import { api } from '../../api/api';
import { loadSettings } from './loadSettings';
import { initialSettings, type SettingsValues } from './settingsValues';

export interface SettingsLoad {
  values: SettingsValues;
  /** False until the reads have answered; the rows start again from the loaded values then. */
  loaded: boolean;
  autostart: boolean;
  setAutostart: (on: boolean) => void;
}

export function useSettingsLoad(): SettingsLoad {
  const [values, setValues] = useState<SettingsValues>(initialSettings);
  const [loaded, setLoaded] = useState(false);
  const [autostart, setAutostart] = useState(false);
  const asked = useRef(false);

  useEffect(() => {
    // Once per visit, also when the development mode mounts the page twice.
    if (asked.current) return;
    asked.current = true;
    loadSettings().then(
      (answer) => {
        setValues(answer);
        setLoaded(true);
        api.getAutostart().then(setAutostart, () => undefined);
      },
      () => undefined,
    );
  }, []);

  return { values, loaded, autostart, setAutostart };
}
