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

  // The events carry each chunk's length, not a running total.
  function showProgress(percent) {
    const bar = document.querySelector('.progress');
    bar.hidden = false;
    bar.setAttribute('aria-valuenow', String(Math.round(percent)));
    $('progreso').style.width = `${percent}%`;
  }

  shell.listen('update-progress', ({ payload }) => {
    received += payload.downloaded;
    total = payload.total;
    if (total) showProgress(Math.min(100, (100 * received) / total));
    else document.querySelector('.progress').hidden = false;
    $('estado-instalacion').textContent = `Descargando… ${(received / 1048576).toFixed(1)} MB`;
  });

  shell.listen('update-finished', () => {
    showProgress(100);
    $('instalar').hidden = true;
    $('estado-instalacion').textContent = 'Instalando; Ruvo se reiniciará en unos segundos.';
  });

  $('instalar').addEventListener('click', () => {
    $('instalar').disabled = true;
    received = 0;
    shell.invoke('install_update', {}).then(() => {
      // Answered without a restart: the release server offers nothing newer any more.
      $('estado-instalacion').textContent = 'Ya tienes la versión más reciente.';
    }, (failure) => {
      $('estado-instalacion').textContent = `No se pudo instalar: ${failure}`;
      $('instalar').hidden = false;
      $('instalar').disabled = false;
    });
  });
})();
