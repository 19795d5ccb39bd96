// Whether the vault has a master password yet. The first accepted unlock stores its check value in
// the setting `vault_verify`; until then any password is accepted natively and becomes the master
// password, so the locked view asks for that first one twice.
import { useCallback, useEffect, useState } from 'react';
import { api } from '../../api/api';

/** `[has, markSet]`: `has` is null until the setting has been read. */
export function useHasMasterPassword(): [boolean | null, () => void] {
  const [has, setHas] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    api.getSetting('vault_verify').then(
      (value) => live && setHas(value !== null && value !== ''),
      // Unknown counts as none: typing it twice is harmless, a typo that becomes the master password is not.
      () => live && setHas(false),
    );
    return () => {
      live = false;
    };
  }, []);
  const markSet = useCallback(() => setHas(true), []);
  return [has, markSet];
}
