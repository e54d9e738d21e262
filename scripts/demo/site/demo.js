// What the web service's page does with the desktop shell when it runs inside it: a few calls
// through the page bridge, and the update offer.
(function () {
  'use strict';
  const shell = window.__RUVO__;
  if (!shell) return;

  const $ = (id) => document.getElementById(id);
  $('entorno').textContent = 'Aplicación de escritorio Ruvo';
  $('entorno').className = 'pill pill-on';
  $('sin-puente').hidden = true;
  $('puente').hidden = false;

  function show(id, promise, describe) {
    promise.then(
      (value) => { $(id).textContent = describe(value); $(id).className = 'ok'; },
      (failure) => { $(id).textContent = String(failure); $(id).className = 'refused'; });
  }

  show('r-version', shell.invoke('plugin:app|version', {}), (v) => v);
  show('r-titulo', shell.invoke('plugin:window|title', { label: 'main' }), (t) => `«${t}»`);
  show('r-inicio', shell.invoke('plugin:autostart|is_enabled', {}),
    (on) => (on ? 'activado al iniciar sesión' : 'desactivado'));
  // Pages may not change the window: this call is refused on purpose.
  show('r-permiso', shell.invoke('plugin:window|set_title', { label: 'main', value: 'Otro' }),
    () => 'admitido');

  let total = null;
  let received = 0;

  show('r-evento', shell.listen('update-available', ({ payload }) => {
    $('version-nueva').textContent = payload.version;
    $('notas').textContent = payload.body || '';
    $('actualizacion').hidden = false;
    $('r-evento').textContent = `recibido: ${payload.version}`;
  }), () => 'escuchando');

  shell.listen('update-progress', ({ payload }) => {
    received += payload.downloaded;
    total = payload.total;
    document.querySelector('.progress').hidden = false;
    if (total) $('progreso').style.width = `${Math.min(100, (100 * received) / total)}%`;
    $('estado-instalacion').textContent = `Descargando… ${(received / 1048576).toFixed(1)} MB`;
  });

  shell.listen('update-finished', () => {
    $('progreso').style.width = '100%';
    $('estado-instalacion').textContent = 'Instalando; Ruvo se reiniciará en unos segundos.';
  });

  $('instalar').addEventListener('click', () => {
    $('instalar').disabled = true;
    received = 0;
    shell.invoke('install_update', {}).catch((failure) => {
      $('estado-instalacion').textContent = `No se pudo instalar: ${failure}`;
      $('instalar').disabled = false;
    });
  });
})();
