<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>CommissionWindow</name>
    <message>
        <source>异常应答</source>
        <translation>exception reply</translation>
    </message>
    <message>
        <source>回复错乱</source>
        <translation>garbled reply</translation>
    </message>
    <message>
        <source>应答迟到</source>
        <translation>late reply</translation>
    </message>
    <message>
        <source>站 %1 (%2)</source>
        <translation>station %1 (%2)</translation>
    </message>
    <message>
        <source>已复位</source>
        <translation>reset</translation>
    </message>
    <message>
        <source>已重启</source>
        <translation>restarted</translation>
    </message>
    <message>
        <source>检查是否已调好</source>
        <translation>Checking whether it is done</translation>
    </message>
    <message>
        <source>等待接线</source>
        <translation>Waiting for the module</translation>
    </message>
    <message>
        <source>正在复位</source>
        <translation>Sending the reset key</translation>
    </message>
    <message>
        <source>在出厂地址 %1 查找</source>
        <translation>Looking at the factory address %1</translation>
    </message>
    <message>
        <source>正在写入</source>
        <translation>Writing</translation>
    </message>
    <message>
        <source>正在重启</source>
        <translation>Restarting</translation>
    </message>
    <message>
        <source>正在校验</source>
        <translation>Verifying</translation>
    </message>
    <message>
        <source>批量调试</source>
        <translation>Bring-up</translation>
    </message>
    <message>
        <source>调试计划</source>
        <translation>Bring-up plan</translation>
    </message>
    <message>
        <source>调试计划 (*.ini);;所有文件 (*)</source>
        <translation>Bring-up plans (*.ini);;All files (*)</translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save result</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json)</source>
        <translation>JSON files (*.json)</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>已调好, 未写入</source>
        <translation>Already done, nothing written</translation>
    </message>
    <message>
        <source>已跳过 (已停止)</source>
        <translation>Skipped (stopped)</translation>
    </message>
    <message>
        <source>已跳过 (连接已断开)</source>
        <translation>Skipped (connection lost)</translation>
    </message>
    <message>
        <source>已跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>失败: </source>
        <translation>Failed: </translation>
    </message>
    <message>
        <source>每个计划站一节, 如 [5]</source>
        <translation>A section per planned station, such as [5]</translation>
    </message>
    <message>
        <source>恢复 (复位窗口)</source>
        <translation>Recover (reset window)</translation>
    </message>
    <message>
        <source>设置未知的模块: 请在提示时给模块上电, 上电后 2 秒内发送复位键, 模块回到出厂地址和设置</source>
        <translation>A module with unknown settings: power it when asked; the reset key goes out within 2 s of power-up and the module returns to the factory address and settings</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>调试计划:</source>
        <translation>Plan:</translation>
    </message>
    <message>
        <source>出厂地址:</source>
        <translation>Factory address:</translation>
    </message>
    <message>
        <source>不再调试其余各站, 不做最终扫描</source>
        <translation>Bring up no more stations; no final scan</translation>
    </message>
    <message>
        <source>保存结果...</source>
        <translation>Save result...</translation>
    </message>
    <message>
        <source>把结果保存为 JSON 文件, 供调试报告使用</source>
        <translation>Saves the result as a JSON file, for the commissioning report</translation>
    </message>
    <message>
        <source>已接好下一个模块</source>
        <translation>Next module connected</translation>
    </message>
    <message>
        <source>新模块已单独接到线上 (或已上电): 查找它并写入计划的设置</source>
        <translation>The new module is connected alone: find it and write the plan&apos;s settings</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>这一站不调试, 接着调试下一站</source>
        <translation>Leave this station out and go on with the next</translation>
    </message>
    <message>
        <source>计划地址</source>
        <translation>Planned address</translation>
    </message>
    <message>
        <source>标签 / 备注</source>
        <translation>Tags / note</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>请选择调试计划文件</source>
        <translation>Choose a plan file</translation>
    </message>
    <message>
        <source>调试计划有误, 未发送任何请求:
</source>
        <translation>The plan has errors; nothing was sent:
</translation>
    </message>
    <message>
        <source>调试计划无法执行, 未发送任何请求: </source>
        <translation>The plan cannot be brought up; nothing was sent: </translation>
    </message>
    <message>
        <source>批量调试: 无法保存备份, 不写入: </source>
        <translation>Bring-up: the backup could not be kept, nothing written: </translation>
    </message>
    <message>
        <source>批量调试: 写入前的设置已备份到 </source>
        <translation>Bring-up: the settings before the write are backed up to </translation>
    </message>
    <message>
        <source>%1 个计划站, 出厂地址 %2, 波特率 %3</source>
        <translation>%1 planned stations, factory address %2, baud rate %3</translation>
    </message>
    <message>
        <source>批量调试开始: </source>
        <translation>Bring-up started: </translation>
    </message>
    <message>
        <source>正在批量调试: </source>
        <translation>Bringing up: </translation>
    </message>
    <message>
        <source>正在停止: 其余各站不再调试</source>
        <translation>Stopping: no more stations are brought up</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>等待上电</source>
        <translation>Waiting for power</translation>
    </message>
    <message>
        <source>最终扫描: 每个计划站是否在计划的位置应答, 有无计划外的站</source>
        <translation>Final scan: whether every planned station answers where planned, and nothing else</translation>
    </message>
    <message>
        <source>批量调试: 站 %1: </source>
        <translation>Bring-up: station %1: </translation>
    </message>
    <message>
        <source>找到于 %1</source>
        <translation>found at %1</translation>
    </message>
    <message>
        <source>备份: </source>
        <translation>Backup: </translation>
    </message>
    <message>
        <source>未做最终扫描: 无法确认线上只有计划的站</source>
        <translation>No final scan: the line is not known to hold only the planned stations</translation>
    </message>
    <message>
        <source>最终扫描 (地址 %1-%2, 波特率 %3): </source>
        <translation>Final scan (addresses %1-%2, baud rate %3): </translation>
    </message>
    <message>
        <source>每个计划站都在计划的位置应答, 没有计划外的站</source>
        <translation>every planned station answers where planned, nothing unplanned answers</translation>
    </message>
    <message>
        <source>计划站未应答: </source>
        <translation>planned stations not answering: </translation>
    </message>
    <message>
        <source>计划外的站应答: </source>
        <translation>unplanned answers: </translation>
    </message>
    <message>
        <source>批量调试结束, 线上与计划一致: </source>
        <translation>Bring-up finished, the line is as planned: </translation>
    </message>
    <message>
        <source>批量调试中断, 连接已断开: </source>
        <translation>Bring-up cut short, the connection was lost: </translation>
    </message>
    <message>
        <source>批量调试已停止: </source>
        <translation>Bring-up stopped: </translation>
    </message>
    <message>
        <source>批量调试结束, 线上与计划不一致: </source>
        <translation>Bring-up finished, the line is not as planned: </translation>
    </message>
    <message>
        <source>%1 / %2 个站已调好</source>
        <translation>%1 of %2 stations done</translation>
    </message>
    <message>
        <source>批量调试: </source>
        <translation>Bring-up: </translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Addresses</translation>
    </message>
    <message>
        <source>(计划的各波特率)</source>
        <translation>(at each rate of the plan)</translation>
    </message>
    <message>
        <source>最终扫描:</source>
        <translation>Final scan:</translation>
    </message>
    <message>
        <source>最终扫描的起始地址大于结束地址</source>
        <translation>The final scan&apos;s first address is above its last</translation>
    </message>
    <message>
        <source>站 %1</source>
        <translation>station %1</translation>
    </message>
    <message>
        <source>由网关设定</source>
        <translation>set by the gateway</translation>
    </message>
    <message>
        <source>计划站应答有误: </source>
        <translation>planned stations answering wrongly: </translation>
    </message>
</context>
<context>
    <name>ConfigDialog</name>
    <message>
        <source>保存模块配置</source>
        <translation>Save module configuration</translation>
    </message>
    <message>
        <source>写入模块配置</source>
        <translation>Write module configuration</translation>
    </message>
    <message>
        <source>比较模块配置</source>
        <translation>Compare module configuration</translation>
    </message>
    <message>
        <source>模块配置 (*.ini);;所有文件 (*)</source>
        <translation>Module configuration (*.ini);;All files (*)</translation>
    </message>
    <message>
        <source>相同</source>
        <translation>same</translation>
    </message>
    <message>
        <source>不同</source>
        <translation>different</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Setting</translation>
    </message>
    <message>
        <source>模块当前</source>
        <translation>Module now</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>写入前</source>
        <translation>Before</translation>
    </message>
    <message>
        <source>写入值</source>
        <translation>Written</translation>
    </message>
    <message>
        <source>读回</source>
        <translation>Read back</translation>
    </message>
    <message>
        <source>无需写入</source>
        <translation>no write needed</translation>
    </message>
    <message>
        <source>未写入</source>
        <translation>not written</translation>
    </message>
    <message>
        <source>已写入, 未读回</source>
        <translation>written, not read back</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>站地址超出范围</source>
        <translation>Station address out of range</translation>
    </message>
    <message>
        <source>站地址请输入数值</source>
        <translation>Station address: enter a number</translation>
    </message>
    <message>
        <source>站地址 0 是广播地址: 线上每个模块都会执行写入, 读回无法分辨是哪个模块应答。请输入模块自己的站地址</source>
        <translation>Station address 0 is the broadcast address: every module on the line would carry out the write, and the read-back could not tell which module answered. Enter the module&apos;s own station address</translation>
    </message>
    <message>
        <source>无法保存备份, 未写入任何设置:
</source>
        <translation>Cannot save the backup, no setting written:
</translation>
    </message>
    <message>
        <source>文件有误, 未发送任何内容:
</source>
        <translation>The file has errors, nothing sent:
</translation>
    </message>
    <message>
        <source>文件中没有站 %1 的设置:
%2</source>
        <translation>The file holds no settings for station %1:
%2</translation>
    </message>
    <message>
        <source>另一项任务正在进行</source>
        <translation>another task is running</translation>
    </message>
    <message>
        <source>串口未打开或正忙</source>
        <translation>the port is not open or busy</translation>
    </message>
    <message>
        <source>, 未发送任何内容</source>
        <translation>, nothing sent</translation>
    </message>
    <message>
        <source>正在读取站 %1 的设置, 保存到 %2</source>
        <translation>Reading the settings of station %1, saving to %2</translation>
    </message>
    <message>
        <source>正在读取站 %1 的设置, 与 %2 比较</source>
        <translation>Reading the settings of station %1, comparing with %2</translation>
    </message>
    <message>
        <source>正在写入站 %1 并读回</source>
        <translation>Writing station %1 and reading back</translation>
    </message>
    <message>
        <source>; 未改写任何设置</source>
        <translation>; no setting changed</translation>
    </message>
    <message>
        <source>; 已改写 %1 项: %2</source>
        <translation>; %1 setting(s) changed: %2</translation>
    </message>
    <message>
        <source>; 原设置已备份到 </source>
        <translation>; the former settings are backed up in </translation>
    </message>
    <message>
        <source>未完成: </source>
        <translation>Not finished: </translation>
    </message>
    <message>
        <source>未完成: 连接已断开</source>
        <translation>Not finished: connection lost</translation>
    </message>
    <message>
        <source>未完成: 已停止</source>
        <translation>Not finished: stopped</translation>
    </message>
    <message>
        <source>站 %1 的设置已保存到 %2</source>
        <translation>The settings of station %1 are saved in %2</translation>
    </message>
    <message>
        <source>站 %1: </source>
        <translation>Station %1: </translation>
    </message>
    <message>
        <source>站 %1 (ID %2): </source>
        <translation>Station %1 (ID %2): </translation>
    </message>
    <message>
        <source>全部 %1 项与文件相同</source>
        <translation>all %1 settings as in the file</translation>
    </message>
    <message>
        <source>%1 项与文件不同</source>
        <translation>%1 setting(s) differ from the file</translation>
    </message>
    <message>
        <source>写入完成, 读回全部 %1 项与文件相同</source>
        <translation>Write done, all %1 settings read back as in the file</translation>
    </message>
    <message>
        <source>写入完成, 读回 %1 项与文件不同</source>
        <translation>Write done, %1 setting(s) read back differ from the file</translation>
    </message>
    <message>
        <source>站 %1 的设置与文件相同, 无需写入</source>
        <translation>The settings of station %1 are as in the file, no write needed</translation>
    </message>
    <message>
        <source>以下 %1 项设置将写入站 %2 (写入前先备份模块的设置)。确定写入吗?</source>
        <translation>These %1 settings will be written to station %2 (the module&apos;s settings are backed up first). Write them?</translation>
    </message>
    <message>
        <source>写入并读回 %v / %m</source>
        <translation>Writing and reading back %v / %m</translation>
    </message>
    <message>
        <source>读取 %v / %m</source>
        <translation>Reading %v / %m</translation>
    </message>
    <message>
        <source>等待确认写入</source>
        <translation>Waiting for the write to be confirmed</translation>
    </message>
    <message>
        <source>输入类型</source>
        <translation>input type</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>upper limit</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>lower limit</translation>
    </message>
    <message>
        <source>满量程校准</source>
        <translation>full-scale calibration</translation>
    </message>
    <message>
        <source>输入使能</source>
        <translation>input enable</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>传感器输入类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>随机ID</source>
        <translation>Random ID</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>实时物理量</source>
        <translation>value</translation>
    </message>
    <message>
        <source>未保存: </source>
        <translation>Not saved: </translation>
    </message>
    <message>
        <source>模块拒绝写入</source>
        <translation>refused by the module</translation>
    </message>
    <message>
        <source>未知: 可能已改写</source>
        <translation>unknown: may have changed</translation>
    </message>
    <message>
        <source>未改写 (读回)</source>
        <translation>unchanged (read back)</translation>
    </message>
    <message>
        <source>已改写 (读回)</source>
        <translation>changed (read back)</translation>
    </message>
    <message>
        <source>; 可能已改写 %1 项 (未能读回): %2</source>
        <translation>; %1 setting(s) may have changed (not read back): %2</translation>
    </message>
    <message>
        <source>关闭</source>
        <comment>input enable</comment>
        <translation>Off</translation>
    </message>
    <message>
        <source>开启</source>
        <comment>input enable</comment>
        <translation>On</translation>
    </message>
    <message>
        <source>相同</source>
        <comment>read back as written</comment>
        <translation>ok</translation>
    </message>
</context>
<context>
    <name>CsvRecorder</name>
    <message>
        <source>文件的表头与记录的格式不同，不能追加</source>
        <translation>the file&apos;s header differs from the recording&apos;s format, cannot append</translation>
    </message>
    <message>
        <source>文件已被删除(文件夹已不存在?)</source>
        <translation>the file was deleted (is the folder gone?)</translation>
    </message>
</context>
<context>
    <name>Device</name>
    <message>
        <source>开路</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>超限</source>
        <translation>Over</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset done</translation>
    </message>
    <message>
        <source>请先选择通道</source>
        <translation>Choose a channel first</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Choose first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>请输入数值</source>
        <translation>Enter a number</translation>
    </message>
    <message>
        <source>数值超出范围</source>
        <translation>Value out of range</translation>
    </message>
    <message>
        <source>站地址请输入数值</source>
        <translation>Station address: enter a number</translation>
    </message>
    <message>
        <source>站地址超出范围</source>
        <translation>Station address out of range</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>DevicePanel</name>
    <message>
        <source>模块的波特率为 %1: 此值不能在列表中选择, 未显示</source>
        <translation>The module&apos;s baud rate is %1: not in the list, not shown</translation>
    </message>
</context>
<context>
    <name>ExchangeGate</name>
    <message>
        <source>正在搜索模块, 请等搜索结束</source>
        <translation>searching for a module, wait for the search to end</translation>
    </message>
    <message>
        <source>串口正被扫描或模块配置占用, 请先停止</source>
        <translation>the port is busy with a scan or a configuration, stop it first</translation>
    </message>
</context>
<context>
    <name>FileQuestion</name>
    <message>
        <source>无法写入: </source>
        <translation>Cannot be written: </translation>
    </message>
    <message>
        <source>文件已存在:
%1
替换它吗?</source>
        <translation>The file exists:
%1
Replace it?</translation>
    </message>
    <message>
        <source>文件已存在, 未替换: </source>
        <translation>The file exists, not replaced: </translation>
    </message>
    <message>
        <source>还没有结果可以保存</source>
        <translation>No result to save yet</translation>
    </message>
    <message>
        <source>结果未保存: </source>
        <translation>Result not saved: </translation>
    </message>
    <message>
        <source>结果已保存到 %1</source>
        <translation>Result saved to %1</translation>
    </message>
</context>
<context>
    <name>JobInputs</name>
    <message>
        <source>串口未打开</source>
        <translation>The port is not open</translation>
    </message>
    <message>
        <source>串口正被其他任务占用，请稍后再试</source>
        <translation>The port is busy with another task, try again later</translation>
    </message>
    <message>
        <source>波特率 &quot;%1&quot; 无效，可用: %2 或 全部</source>
        <translation>Baud rate &quot;%1&quot; is not valid; valid: %2 or all</translation>
    </message>
    <message>
        <source>地址列表无效: &quot;%1&quot;; 如 1,3,5-7, 地址 1 到 255</source>
        <translation>Invalid address list: &quot;%1&quot;; e.g. 1,3,5-7, addresses 1 to 255</translation>
    </message>
</context>
<context>
    <name>LineJobRunner</name>
    <message>
        <source>另一项任务正在进行</source>
        <translation>another task is running</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>the port is not open</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>迟到: </source>
        <translation>Late: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>波特率未能恢复为 %1, 串口仍为 %2; 请关闭串口后重新打开</source>
        <translation>The port could not be set back to %1 baud and is still at %2; close the port and open it again</translation>
    </message>
</context>
<context>
    <name>LineTestWindow</name>
    <message>
        <source>通信测试</source>
        <translation>Line test</translation>
    </message>
    <message>
        <source>地址列表</source>
        <translation>Address list</translation>
    </message>
    <message>
        <source>先扫描总线</source>
        <translation>Scan the bus first</translation>
    </message>
    <message>
        <source>如 1,3,5-7</source>
        <translation>e.g. 1,3,5-7</translation>
    </message>
    <message>
        <source> 次</source>
        <translation> requests</translation>
    </message>
    <message>
        <source>每个站在每个速率上发送的&quot;读取所有&quot;请求数</source>
        <translation>&quot;Read all&quot; requests sent to each station at each rate</translation>
    </message>
    <message>
        <source>串口当前速率</source>
        <translation>port&apos;s rate</translation>
    </message>
    <message>
        <source>逗号分隔的波特率，如 9600,19200,115200；&quot;全部&quot; 测试所有速率；空白为串口当前速率</source>
        <translation>Baud rates, comma-separated, such as 9600,19200,115200; &quot;all&quot; tests every rate; empty for the port&apos;s rate</translation>
    </message>
    <message>
        <source>请求发完后等待回复开始的时间</source>
        <translation>How long to wait for the start of a reply once the request is sent</translation>
    </message>
    <message>
        <source>线上的请求结束后停止; 已测得的结果保留</source>
        <translation>Stops after the request on the line; what was measured is kept</translation>
    </message>
    <message>
        <source>保存结果...</source>
        <translation>Save result...</translation>
    </message>
    <message>
        <source>把结果保存为JSON文件, 供调试报告使用</source>
        <translation>Saves the result as a JSON file, for the commissioning report</translation>
    </message>
    <message>
        <source>保存结果</source>
        <translation>Save result</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json)</source>
        <translation>JSON files (*.json)</translation>
    </message>
    <message>
        <source>站:</source>
        <translation>Stations:</translation>
    </message>
    <message>
        <source>次数:</source>
        <translation>Count:</translation>
    </message>
    <message>
        <source>波特率:</source>
        <translation>Baud rates:</translation>
    </message>
    <message>
        <source>等待:</source>
        <translation>Wait:</translation>
    </message>
    <message>
        <source>站</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>错乱</source>
        <translation>Garbled</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>迟到</source>
        <translation>Late</translation>
    </message>
    <message>
        <source>最短 ms</source>
        <translation>Min ms</translation>
    </message>
    <message>
        <source>中位 ms</source>
        <translation>Median ms</translation>
    </message>
    <message>
        <source>P95 ms</source>
        <translation>P95 ms</translation>
    </message>
    <message>
        <source>最长 ms</source>
        <translation>Max ms</translation>
    </message>
    <message>
        <source>错误率 (95% 上限)</source>
        <translation>Error rate (95% bound)</translation>
    </message>
    <message>
        <source>最快无错速率</source>
        <translation>Fastest clean rate</translation>
    </message>
    <message>
        <source>应答时间: 请求最后一个字节发完到回复第一个字节到达</source>
        <translation>Turnaround: from the request&apos;s last byte on the wire to the reply&apos;s first byte</translation>
    </message>
    <message>
        <source>应答时间分布:</source>
        <translation>Turnarounds:</translation>
    </message>
    <message>
        <source>提示 (及其依据):</source>
        <translation>Hints (and their evidence):</translation>
    </message>
    <message>
        <source>扫描总线找到的站</source>
        <translation>the stations a bus scan finds</translation>
    </message>
    <message>
        <source>站 %1</source>
        <comment>the stations tested</comment>
        <translation>stations %1</translation>
    </message>
    <message>
        <source>; 波特率 %1; 每站每个速率 %2 次</source>
        <translation>; baud rates %1; %2 requests per station and rate</translation>
    </message>
    <message>
        <source>通信测试开始: </source>
        <translation>Line test started: </translation>
    </message>
    <message>
        <source>正在测试: </source>
        <translation>Testing: </translation>
    </message>
    <message>
        <source>正在停止: 线上的请求结束后停止</source>
        <translation>Stopping after the request on the line</translation>
    </message>
    <message>
        <source>正在扫描总线, 波特率 %1</source>
        <translation>Scanning the bus, baud rate %1</translation>
    </message>
    <message>
        <source>站 %1 (第 %2 个, 共 %3 个), 波特率 %4</source>
        <translation>Station %1 (%2 of %3), baud rate %4</translation>
    </message>
    <message>
        <source>通信测试: 站 %1: %2; </source>
        <translation>Line test: station %1: %2; </translation>
    </message>
    <message>
        <source>最快无错速率 %1</source>
        <translation>fastest clean rate %1</translation>
    </message>
    <message>
        <source>没有无错的速率</source>
        <translation>no rate without errors</translation>
    </message>
    <message>
        <source>通信测试中断, 连接已断开: </source>
        <translation>Line test cut short, the connection was lost: </translation>
    </message>
    <message>
        <source>通信测试已停止: </source>
        <translation>Line test stopped: </translation>
    </message>
    <message>
        <source>通信测试结束: </source>
        <translation>Line test ended: </translation>
    </message>
    <message>
        <source>扫描没有找到站</source>
        <translation>the scan found no station</translation>
    </message>
    <message>
        <source>%1 个站, 发送 %2 次, 失败 %3 次</source>
        <translation>stations: %1, requests sent: %2, failed: %3</translation>
    </message>
    <message>
        <source>; 从未应答: 站 %1</source>
        <translation>; never answered: station %1</translation>
    </message>
    <message>
        <source>; %1 条提示</source>
        <translation>; hints: %1</translation>
    </message>
    <message>
        <source>站 %1</source>
        <comment>the station of the chart</comment>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>没有提示</source>
        <translation>No hints</translation>
    </message>
    <message>
        <source>站 %1</source>
        <comment>the station of a hint</comment>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>The line</translation>
    </message>
    <message>
        <source>依据: %1</source>
        <translation>Evidence: %1</translation>
    </message>
    <message>
        <source>先扫描总线: 扫描右边的地址范围, 测试在所选速率上找到的每个站</source>
        <translation>Scan the bus first: scan the range of addresses beside it, then test every station found at the rates chosen</translation>
    </message>
    <message>
        <source>如 1-247</source>
        <translation>e.g. 1-247</translation>
    </message>
    <message>
        <source>扫描范围无效: &quot;%1&quot;; 如 1-247, 地址 1 到 255</source>
        <translation>Invalid scan range: &quot;%1&quot;; e.g. 1-247, addresses 1 to 255</translation>
    </message>
    <message>
        <source>由网关设定</source>
        <translation>set by the gateway</translation>
    </message>
    <message>
        <source>往返时间: 经网关, 从请求写出到回复的第一批字节读到</source>
        <translation>Round trip: through the gateway, from the request&apos;s write to the reply&apos;s first bytes read</translation>
    </message>
    <message>
        <source>; 站 %1 在 %2 毫无应答, 其余请求未发送</source>
        <translation>; station %1 gave no byte at all at %2, its other requests there were not sent</translation>
    </message>
    <message>
        <source>%1 (其余未发)</source>
        <translation>%1 (rest not sent)</translation>
    </message>
    <message>
        <source>前 %1 次请求没有收到任何字节: 该站不在此速率上通信, 其余请求未发送</source>
        <translation>Not a byte came for the first %1 requests: the station does not communicate at this rate, its other requests were not sent</translation>
    </message>
    <message>
        <source>; 站 %1 毫无应答, 其余请求未发送</source>
        <translation>; station %1 gave no byte at all, its other requests were not sent</translation>
    </message>
</context>
<context>
    <name>LiveWindow</name>
    <message>
        <source>实时监测</source>
        <translation>Live view</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>1 分钟</source>
        <translation>1 min</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 min</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>每通道一个刻度</source>
        <translation>One scale per channel</translation>
    </message>
    <message>
        <source>分开显示</source>
        <translation>Separate</translation>
    </message>
    <message>
        <source>记入监视框</source>
        <translation>Log to monitor</translation>
    </message>
    <message>
        <source>采样的请求和应答记入主窗口的监视框; 按钮的通讯总是记入</source>
        <translation>Log the samples&apos; requests and replies in the main window&apos;s monitor box; the buttons&apos; exchanges are always logged</translation>
    </message>
    <message>
        <source>记录到CSV...</source>
        <translation>Record CSV...</translation>
    </message>
    <message>
        <source>保存图片...</source>
        <translation>Save picture...</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>时间轴</source>
        <translation>Time axis</translation>
    </message>
    <message>
        <source>刻度</source>
        <translation>Scales</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>已发送 8888888    已应答 8888888    缺失 8888888    等待应答 1    迟到 8888888
有效速率</source>
        <translation>Sent 8888888    Answered 8888888    Missing 8888888    Waiting 1    Late 8888888
Rate</translation>
    </message>
    <message>
        <source>无法写入CSV文件，记录已停止:
</source>
        <translation>Cannot write the CSV file, recording stopped:
</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>采样已停止，记录仍在进行: %1 (%2 行)，开始后接着写入，时间基准不变</source>
        <translation>Sampling stopped, recording goes on: %1 (%2 rows); it continues at the next start, on the same time base</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>暂停: </source>
        <translation>Paused: </translation>
    </message>
    <message>
        <source>采样中</source>
        <translation>Sampling</translation>
    </message>
    <message>
        <source>    记录到 %1 (%2 行)</source>
        <translation>    recording to %1 (%2 rows)</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>已发送 %1    已应答 %2    缺失 %3</source>
        <translation>Sent %1    Answered %2    Missing %3</translation>
    </message>
    <message>
        <source>    等待应答 1</source>
        <translation>    Waiting 1</translation>
    </message>
    <message>
        <source>    迟到 %1</source>
        <translation>    Late %1</translation>
    </message>
    <message>
        <source>
有效速率 %1</source>
        <translation>
Rate %1</translation>
    </message>
    <message>
        <source> 次/秒</source>
        <translation> /s</translation>
    </message>
    <message>
        <source> (每 %1 s)</source>
        <translation> (every %1 s)</translation>
    </message>
    <message>
        <source>无法写入CSV文件:
</source>
        <translation>Cannot write the CSV file:
</translation>
    </message>
    <message>
        <source>记录到CSV</source>
        <translation>Record CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>文件已存在:
%1
接着写在它的末尾，还是替换它?</source>
        <translation>The file exists:
%1
Append to its end, or replace it?</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Append</translation>
    </message>
    <message>
        <source>替换</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>保存图片</source>
        <translation>Save picture</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG pictures (*.png)</translation>
    </message>
    <message>
        <source>无法写入文件:
</source>
        <translation>Cannot write the file:
</translation>
    </message>
</context>
<context>
    <name>LoopCheckWindow</name>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>点 %</source>
        <translation>Point %</translation>
    </message>
    <message>
        <source>施加值</source>
        <translation>Applied</translation>
    </message>
    <message>
        <source>期望值</source>
        <translation>Expected</translation>
    </message>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>原始值</source>
        <translation>Raw</translation>
    </message>
    <message>
        <source>误差</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>误差 % 量程</source>
        <translation>Error % span</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>回路校验</source>
        <translation>Loop check</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>不稳定</source>
        <translation>unstable</translation>
    </message>
    <message>
        <source>已跳过</source>
        <translation>skipped</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>往返 (迟滞)</source>
        <translation>Up and down (hysteresis)</translation>
    </message>
    <message>
        <source> % 量程</source>
        <translation> % of span</translation>
    </message>
    <message>
        <source>保护带判定</source>
        <translation>Guard band</translation>
    </message>
    <message>
        <source>调整</source>
        <translation>Adjust</translation>
    </message>
    <message>
        <source>满量程点不合格时, 用满量程校准调整该通道, 然后再校验一遍</source>
        <translation>When a channel fails at full scale, trim it with its full-scale calibration, then check it again</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>站地址:</source>
        <translation>Station:</translation>
    </message>
    <message>
        <source>通道:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>校验点 (% 量程):</source>
        <translation>Points (% of range):</translation>
    </message>
    <message>
        <source>容差:</source>
        <translation>Tolerance:</translation>
    </message>
    <message>
        <source>操作员:</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>现场:</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>输出文件:</source>
        <translation>Output file:</translation>
    </message>
    <message>
        <source>参考仪器</source>
        <translation>Reference instrument</translation>
    </message>
    <message>
        <source>如 2027-06-30</source>
        <translation>e.g. 2027-06-30</translation>
    </message>
    <message>
        <source>未给出</source>
        <translation>not given</translation>
    </message>
    <message>
        <source>编号:</source>
        <translation>ID:</translation>
    </message>
    <message>
        <source>证书号:</source>
        <translation>Certificate:</translation>
    </message>
    <message>
        <source>有效期至:</source>
        <translation>Due:</translation>
    </message>
    <message>
        <source>不确定度:</source>
        <translation>Uncertainty:</translation>
    </message>
    <message>
        <source>下一点</source>
        <translation>Next point</translation>
    </message>
    <message>
        <source>信号已施加: 读取这一点</source>
        <translation>The signal is applied: read this point</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>不再校验其余各点; 已校验的点写入证书</source>
        <translation>Check no more points; those checked go into the certificate</translation>
    </message>
    <message>
        <source>打开PDF</source>
        <translation>Open PDF</translation>
    </message>
    <message>
        <source>CH%1: 等待读数稳定</source>
        <translation>CH%1: waiting for a stable reading</translation>
    </message>
    <message>
        <source>稳定 %v/%m</source>
        <translation>Stable %v/%m</translation>
    </message>
    <message>
        <source>调整前 (as found):</source>
        <translation>As found:</translation>
    </message>
    <message>
        <source>调整后 (as left):</source>
        <translation>As left:</translation>
    </message>
    <message>
        <source>站地址 0 无效: 任何模块都应答广播地址; 请输入 1 到 255</source>
        <translation>Station 0 is refused: every module answers the broadcast address; enter 1 to 255</translation>
    </message>
    <message>
        <source>请至少选择一个通道</source>
        <translation>Choose at least one channel</translation>
    </message>
    <message>
        <source>校验点无效: &quot;%1&quot;; 如 0, 25, 50, 75, 100, 各点 0 到 100</source>
        <translation>Bad point: &quot;%1&quot;; e.g. 0, 25, 50, 75, 100, each 0 to 100</translation>
    </message>
    <message>
        <source>请给出校验点, 如 0, 25, 50, 75, 100</source>
        <translation>Give the points, e.g. 0, 25, 50, 75, 100</translation>
    </message>
    <message>
        <source>有效期无效: &quot;%1&quot;; 如 2027-06-30</source>
        <translation>Bad due date: &quot;%1&quot;; e.g. 2027-06-30</translation>
    </message>
    <message>
        <source>保护带判定需要参考仪器的不确定度</source>
        <translation>The guard band needs the reference&apos;s uncertainty</translation>
    </message>
    <message>
        <source>输出文件须为 .pdf 文件</source>
        <translation>The output file must be a .pdf file</translation>
    </message>
    <message>
        <source>回路校验: 无法保存备份, 不调整: </source>
        <translation>Loop check: the backup could not be kept, no adjustment: </translation>
    </message>
    <message>
        <source>回路校验: 调整前的设置已备份到 </source>
        <translation>Loop check: the settings before adjusting are backed up to </translation>
    </message>
    <message>
        <source>正在读取站 %1 的设置</source>
        <translation>Reading the settings of station %1</translation>
    </message>
    <message>
        <source>站 %1, %2</source>
        <translation>station %1, %2</translation>
    </message>
    <message>
        <source>回路校验开始: </source>
        <translation>Loop check started: </translation>
    </message>
    <message>
        <source>正在回路校验: </source>
        <translation>Loop check under way: </translation>
    </message>
    <message>
        <source>; 未发送任何请求</source>
        <translation>; nothing was sent</translation>
    </message>
    <message>
        <source>请施加 %1 %2 到 CH%3</source>
        <translation>Apply %1 %2 to CH%3</translation>
    </message>
    <message>
        <source>调整: </source>
        <translation>Adjusting: </translation>
    </message>
    <message>
        <source>调整后: </source>
        <translation>As left: </translation>
    </message>
    <message>
        <source>回路校验: CH%1 %2 %: %3</source>
        <translation>Loop check: CH%1 %2 %: %3</translation>
    </message>
    <message>
        <source>回路校验结束: 站 %1 %2, 已保存到 %3</source>
        <translation>Loop check done: station %1 %2, saved to %3</translation>
    </message>
    <message>
        <source>回路校验结束, 但未保存: </source>
        <translation>Loop check done, but not saved: </translation>
    </message>
    <message>
        <source>
CH%1 满量程校准: %2 → %3</source>
        <translation>
CH%1 full-scale calibration: %2 → %3</translation>
    </message>
    <message>
        <source>未读出</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>回路校验已停止; 未保存证书</source>
        <translation>Loop check abandoned; no certificate saved</translation>
    </message>
    <message>
        <source>测试不确定度比 %1:1, 低于 4:1</source>
        <translation>Test uncertainty ratio %1:1, below 4:1</translation>
    </message>
    <message>
        <source>参考仪器已过有效期</source>
        <translation>The reference is past its due date</translation>
    </message>
    <message>
        <source>正在停止: 其余各点不再校验</source>
        <translation>Stopping: no more points are checked</translation>
    </message>
    <message>
        <source>待定</source>
        <translation>indeterminate</translation>
    </message>
</context>
<context>
    <name>MonitorBox</name>
    <message>
        <source>保存日志...</source>
        <translation>Save log...</translation>
    </message>
    <message>
        <source>实时监测...</source>
        <translation>Live view...</translation>
    </message>
    <message>
        <source>总线扫描...</source>
        <translation>Bus scan...</translation>
    </message>
    <message>
        <source>保存模块配置...</source>
        <translation>Save module configuration...</translation>
    </message>
    <message>
        <source>写入模块配置...</source>
        <translation>Write module configuration...</translation>
    </message>
    <message>
        <source>比较模块配置...</source>
        <translation>Compare module configuration...</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>Save log</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>调试报告...</source>
        <translation>Commissioning report...</translation>
    </message>
    <message>
        <source>日志未保存:
</source>
        <translation>The log was not saved:
</translation>
    </message>
    <message>
        <source>回路校验...</source>
        <translation>Loop check...</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>Timestamps</translation>
    </message>
    <message>
        <source>批量调试...</source>
        <translation>Bring-up...</translation>
    </message>
    <message>
        <source>通信测试...</source>
        <translation>Line test...</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>调试报告</source>
        <translation>Commissioning report</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>地址列表</source>
        <translation>Address list</translation>
    </message>
    <message>
        <source>上次扫描的站</source>
        <translation>Last scan&apos;s stations</translation>
    </message>
    <message>
        <source>如 1,3,5-7</source>
        <translation>e.g. 1,3,5-7</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>无: 只记录, 不检查</source>
        <translation>None: record only, no checks</translation>
    </message>
    <message>
        <source>每</source>
        <translation>every</translation>
    </message>
    <message>
        <source>站:</source>
        <translation>Stations:</translation>
    </message>
    <message>
        <source>采样时间:</source>
        <translation>Sampling:</translation>
    </message>
    <message>
        <source>期望值文件:</source>
        <translation>Expectations:</translation>
    </message>
    <message>
        <source>期望值文件</source>
        <translation>Expectation file</translation>
    </message>
    <message>
        <source>配置文件 (*.ini *.txt);;所有文件 (*)</source>
        <translation>Configuration files (*.ini *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>操作员:</source>
        <translation>Operator:</translation>
    </message>
    <message>
        <source>现场:</source>
        <translation>Site:</translation>
    </message>
    <message>
        <source>输出文件:</source>
        <translation>Output file:</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>打开PDF</source>
        <translation>Open PDF</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>站地址无效</source>
        <translation>Invalid station address</translation>
    </message>
    <message>
        <source>上次扫描没有找到站, 请先扫描总线</source>
        <translation>The last scan found no station: scan the bus first</translation>
    </message>
    <message>
        <source>输出文件须为 .pdf 文件</source>
        <translation>The output file must be a .pdf file</translation>
    </message>
    <message>
        <source>期望值文件有错误, 未发送任何请求:
</source>
        <translation>The expectation file has errors, nothing was sent:
</translation>
    </message>
    <message>
        <source>正在读取站 %1</source>
        <translation>Reading station %1</translation>
    </message>
    <message>
        <source>调试报告: 站 %1: %2</source>
        <translation>Report: station %1: %2</translation>
    </message>
    <message>
        <source>调试报告开始: </source>
        <translation>Report started: </translation>
    </message>
    <message>
        <source>正在生成调试报告: </source>
        <translation>Writing the report: </translation>
    </message>
    <message>
        <source>调试报告结束: %1, 已保存到 %2</source>
        <translation>Report done: %1, saved to %2</translation>
    </message>
    <message>
        <source>调试报告结束, 但未保存: </source>
        <translation>Report done, but not saved: </translation>
    </message>
    <message>
        <source>调试报告已停止; 未保存报告</source>
        <translation>Report stopped; report not saved</translation>
    </message>
    <message>
        <source>合格 PASS</source>
        <translation>PASS</translation>
    </message>
    <message>
        <source>不合格 FAIL</source>
        <translation>FAIL</translation>
    </message>
    <message>
        <source>未检查 NOT CHECKED</source>
        <translation>NOT CHECKED</translation>
    </message>
    <message>
        <source>无应答 NO ANSWER</source>
        <translation>NO ANSWER</translation>
    </message>
    <message>
        <source>未完成 INCOMPLETE</source>
        <translation>INCOMPLETE</translation>
    </message>
    <message>
        <source>上次扫描在 %1 上进行, 现在是 %2; 请在此串口和线路上重新扫描总线</source>
        <translation>The last scan ran on %1, the line is now %2; scan the bus again on this port and line</translation>
    </message>
    <message>
        <source>期望值文件没有检查所报告的任何站, 未发送任何请求</source>
        <translation>The expectation file checks none of the stations reported; nothing was sent</translation>
    </message>
    <message>
        <source>调试报告中断, 连接已断开; 未完成的报告已保存到 %1</source>
        <translation>Report interrupted, connection lost; the incomplete report was saved to %1</translation>
    </message>
    <message>
        <source>期望但未找到: 不合格 FAIL</source>
        <translation>Expected, not found: FAIL</translation>
    </message>
    <message>
        <source>调试报告: 站 %1: 期望但未找到: 不合格 FAIL</source>
        <translation>Report: station %1: expected, not found: FAIL</translation>
    </message>
    <message>
        <source>; 未发送任何请求</source>
        <translation>; nothing was sent</translation>
    </message>
    <message>
        <source>无: 采样通道</source>
        <translation>none: the channels are sampled</translation>
    </message>
    <message>
        <source>回路校验文件:</source>
        <translation>Loop check file:</translation>
    </message>
    <message>
        <source>回路校验文件</source>
        <translation>Loop check file</translation>
    </message>
    <message>
        <source>JSON 文件 (*.json)</source>
        <translation>JSON files (*.json)</translation>
    </message>
    <message>
        <source>回路校验文件不能使用, 未发送任何请求:
</source>
        <translation>The loop check file cannot be used; nothing was sent:
</translation>
    </message>
    <message>
        <source>回路校验</source>
        <translation>loop check</translation>
    </message>
    <message numerus="yes">
        <source>站 %1</source>
        <translation>
            <numerusform>station %1</numerusform>
            <numerusform>stations %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n 个采样</source>
        <translation>
            <numerusform>; %n sample</numerusform>
            <numerusform>; %n samples</numerusform>
        </translation>
    </message>
    <message>
        <source>, 每 %1 秒</source>
        <translation>, every %1 s</translation>
    </message>
    <message>
        <source>无: 报告中没有通信测试</source>
        <translation>none: no line test in the report</translation>
    </message>
    <message>
        <source>无: 报告中没有批量调试</source>
        <translation>none: no bring-up in the report</translation>
    </message>
    <message>
        <source>通信测试文件:</source>
        <translation>Line test file:</translation>
    </message>
    <message>
        <source>通信测试文件</source>
        <translation>Line test file</translation>
    </message>
    <message>
        <source>批量调试文件:</source>
        <translation>Bring-up file:</translation>
    </message>
    <message>
        <source>批量调试文件</source>
        <translation>Bring-up file</translation>
    </message>
    <message>
        <source>通信测试文件不能使用, 未发送任何请求:
</source>
        <translation>The line test file cannot be used; nothing was sent:
</translation>
    </message>
    <message>
        <source>批量调试文件不能使用, 未发送任何请求:
</source>
        <translation>The bring-up file cannot be used; nothing was sent:
</translation>
    </message>
    <message>
        <source>通信测试</source>
        <translation>Line test</translation>
    </message>
    <message>
        <source>批量调试</source>
        <translation>Bring-up</translation>
    </message>
    <message>
        <source>调试报告: %1: %2</source>
        <translation>Report: %1: %2</translation>
    </message>
</context>
<context>
    <name>RequestCycle</name>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The port is not open!</translation>
    </message>
    <message>
        <source>丢弃: </source>
        <translation>Dropped: </translation>
    </message>
    <message>
        <source>(%1 字节) </source>
        <translation>(%1 byte(s)) </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>接收 (CRC错误): </source>
        <translation>Received (CRC error): </translation>
    </message>
</context>
<context>
    <name>ScanWindow</name>
    <message>
        <source> 和 </source>
        <translation> and </translation>
    </message>
    <message>
        <source>站 %1 (%2): </source>
        <translation>station %1 (%2): </translation>
    </message>
    <message>
        <source>异常应答 (</source>
        <translation>exception reply (</translation>
    </message>
    <message>
        <source>回复错乱 (</source>
        <translation>garbled reply (</translation>
    </message>
    <message>
        <source>应答迟到, 请加长&quot;等待&quot;: </source>
        <translation>late reply, lengthen &quot;Wait&quot;: </translation>
    </message>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>逗号分隔的波特率，如 9600,19200；&quot;全部&quot; 扫描所有速率；空白为串口当前速率</source>
        <translation>Baud rates separated by commas, such as 9600,19200; &quot;all&quot; scans every rate; empty for the port&apos;s own rate</translation>
    </message>
    <message>
        <source>串口当前速率</source>
        <translation>port&apos;s rate</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>auto</translation>
    </message>
    <message>
        <source>请求发完后等待回复开始的时间；自动：请求传输时间的 4.5 倍，至少 %1 ms</source>
        <translation>How long to wait for a reply to begin after the request is sent; auto: 4.5 times the request&apos;s wire time, at least %1 ms</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>导出CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>把上次扫描的结果保存为CSV文件 (与 kt40ctl scan --csv 相同)</source>
        <translation>Save the last scan&apos;s results as a CSV file (as kt40ctl scan --csv does)</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>起始地址</source>
        <translation>From</translation>
    </message>
    <message>
        <source>结束地址</source>
        <translation>To</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rates</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Wait</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>速率</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>CH1类型</source>
        <translation>CH1 type</translation>
    </message>
    <message>
        <source>CH2类型</source>
        <translation>CH2 type</translation>
    </message>
    <message>
        <source>CH3类型</source>
        <translation>CH3 type</translation>
    </message>
    <message>
        <source>CH4类型</source>
        <translation>CH4 type</translation>
    </message>
    <message>
        <source>双击一行，把它的地址填入主窗口的“站地址”</source>
        <translation>Double-click a row to put its address into the main window&apos;s &quot;Station&quot;</translation>
    </message>
    <message>
        <source>起始地址大于结束地址</source>
        <translation>The first address is above the last</translation>
    </message>
    <message>
        <source>总线扫描: </source>
        <translation>Bus scan: </translation>
    </message>
    <message numerus="yes">
        <source>地址 %1-%2, 波特率 %3, 等待 %4 ms</source>
        <translation>
            <numerusform>addresses %1-%2, baud rate %3, wait %4 ms</numerusform>
            <numerusform>addresses %1-%2, baud rates %3, wait %4 ms</numerusform>
        </translation>
    </message>
    <message>
        <source>总线扫描开始: </source>
        <translation>Bus scan started: </translation>
    </message>
    <message>
        <source>正在扫描: </source>
        <translation>Scanning: </translation>
    </message>
    <message>
        <source>还没有扫描结果可以导出</source>
        <translation>No scan results to export yet</translation>
    </message>
    <message>
        <source>已导出 %1 行到 %2</source>
        <translation>Exported %1 row(s) to %2</translation>
    </message>
    <message>
        <source>总线扫描结束: </source>
        <translation>Bus scan ended: </translation>
    </message>
    <message>
        <source>总线扫描中断, 连接已断开: </source>
        <translation>Bus scan broken off, connection lost: </translation>
    </message>
    <message>
        <source>总线扫描已停止: </source>
        <translation>Bus scan stopped: </translation>
    </message>
    <message>
        <source>%1 个地址 (%2)</source>
        <translation>%1 addresses (%2)</translation>
    </message>
    <message>
        <source>扫描了 </source>
        <translation>scanned </translation>
    </message>
    <message>
        <source>%1 个地址</source>
        <translation>%1 addresses</translation>
    </message>
    <message>
        <source>0 个地址</source>
        <translation>0 addresses</translation>
    </message>
    <message>
        <source>扫描了 %1 个地址, 波特率 %2</source>
        <translation>scanned %1 addresses, baud rates %2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>, 找到 %1 个站</source>
        <translation>, found %1 station(s)</translation>
    </message>
    <message>
        <source>, %1 个地址回复错乱</source>
        <translation>, %1 address(es) garbled</translation>
    </message>
    <message>
        <source>, %1 个地址异常应答</source>
        <translation>, %1 address(es) with exception replies</translation>
    </message>
    <message>
        <source>, %1 个地址应答迟到 (请加长&quot;等待&quot;)</source>
        <translation>, %1 address(es) answered late (lengthen &quot;Wait&quot;)</translation>
    </message>
    <message>
        <source>波特率</source>
        <comment>the module&apos;s own setting</comment>
        <translation>Baud</translation>
    </message>
    <message>
        <source>由网关设定</source>
        <translation>set by the gateway</translation>
    </message>
</context>
<context>
    <name>SearchHandlers</name>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Search: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, %3</source>
        <translation>Searched: COM-%1, baud rate = %2, %3</translation>
    </message>
    <message>
        <source>通讯正常</source>
        <translation>answered</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>no answer</translation>
    </message>
    <message>
        <source>收到: <byte value="xd"/>
    </source>
        <translation>Received: <byte value="xd"/>
    </translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Search done!</translation>
    </message>
    <message>
        <source>回答不符</source>
        <translation>reply does not fit</translation>
    </message>
    <message>
        <source>收到 (%1): <byte value="xd"/>
    </source>
        <translation>Received (%1): <byte value="xd"/>
    </translation>
    </message>
</context>
<context>
    <name>StartStop</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>TurnaroundChart</name>
    <message>
        <source>应答时间 (ms)</source>
        <translation>Turnaround (ms)</translation>
    </message>
    <message>
        <source>次数</source>
        <translation>Replies</translation>
    </message>
    <message>
        <source>还没有结果</source>
        <translation>No result yet</translation>
    </message>
    <message>
        <source>站 %1 的应答时间</source>
        <translation>Station %1&apos;s turnarounds</translation>
    </message>
    <message>
        <source>站 %1: 没有应答</source>
        <translation>Station %1: no replies</translation>
    </message>
    <message>
        <source>往返时间 (ms)</source>
        <translation>Round trip (ms)</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>KT40 调试软件</source>
        <translation>KT40 commissioning</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>通信端口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>PC不支持43000波特率</source>
        <translation>The PC does not support 43000 baud</translation>
    </message>
    <message>
        <source>PC端停止位不支持1.5位停止位</source>
        <translation>The PC does not support 1.5 stop bits</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the port first</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Talk to</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址，广播请用0</source>
        <translation>Station address of the module to set up; 0 for broadcast</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset line</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 s of the module&apos;s power-up, resets baud rate, parity, stop bits and station address to 9600, 8 N 1, 1</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>实时物理量</source>
        <translation>Values</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Read CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Read CH2</translation>
    </message>
    <message>
        <source>读取CH3</source>
        <translation>Read CH3</translation>
    </message>
    <message>
        <source>读取CH4</source>
        <translation>Read CH4</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>满量程校准</source>
        <translation>Full-scale cal.</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设置范围为(-128~127)</source>
        <translation>Range -128 to 127</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>通道选择</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>先选择后操作</source>
        <translation>Choose first, then act</translation>
    </message>
    <message>
        <source>模拟量输入类型设置</source>
        <translation>Analog input type</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>实时AD值（12Bit)</source>
        <translation>AD value (12 bit)</translation>
    </message>
    <message>
        <source>读取前先选择通道和读取输取输入类型，否则显示的值将会不对</source>
        <translation>Choose the channel and read its input type first, or the value shown will be wrong</translation>
    </message>
    <message>
        <source>物理量设置</source>
        <translation>Range</translation>
    </message>
    <message>
        <source>上限设置</source>
        <translation>Set max</translation>
    </message>
    <message>
        <source>上限读取</source>
        <translation>Read max</translation>
    </message>
    <message>
        <source>下限设置</source>
        <translation>Set min</translation>
    </message>
    <message>
        <source>下限读取</source>
        <translation>Read min</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address setting</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>PC端不支持43000</source>
        <translation>The PC does not support 43000</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC does not support 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>随机ID，会重复</source>
        <translation>Random ID, may repeat</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率
电流电压购买时确定
</source>
        <translation>This software does not support 43000 baud
Current or voltage is chosen at purchase
</translation>
    </message>
    <message>
        <source>模拟量输入使能</source>
        <translation>Analog input</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议1</source>
        <translation>AD value (16 bit) 1</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议2</source>
        <translation>AD value (16 bit) 2</translation>
    </message>
    <message>
        <source>传感器输入使能</source>
        <translation>Sensor input</translation>
    </message>
    <message>
        <source>传感器输入类型</source>
        <translation>Sensor type</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>读取CH5</source>
        <translation>Read CH5</translation>
    </message>
    <message>
        <source>读取CH6</source>
        <translation>Read CH6</translation>
    </message>
    <message>
        <source>读取CH7</source>
        <translation>Read CH7</translation>
    </message>
    <message>
        <source>读取CH8</source>
        <translation>Read CH8</translation>
    </message>
    <message>
        <source>此端口经网关连接: 线路参数由网关设定, 此处的波特率、停止位和校验不起作用</source>
        <translation>This port connects through a gateway: the gateway sets the line, the baud rate, stop bits and parity here have no effect</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>正在搜索模块，结束后自动继续</source>
        <translation>searching for a module, goes on when it ends</translation>
    </message>
    <message>
        <source>串口正被扫描或模块配置占用，结束后自动继续</source>
        <translation>the port is busy with a scan or a configuration, goes on when it ends</translation>
    </message>
    <message>
        <source>串口未打开，打开后自动继续</source>
        <translation>the port is not open, goes on once it is open</translation>
    </message>
    <message>
        <source>%1, 站地址 %2</source>
        <translation>%1, station %2</translation>
    </message>
    <message>
        <source>串口未改变: </source>
        <translation>Port not changed: </translation>
    </message>
    <message>
        <source>网关 %1 拒绝连接 (网关是否在运行? 端口号是否正确?)</source>
        <translation>gateway %1 refused the connection (is it running? is the port number right?)</translation>
    </message>
    <message>
        <source>找不到主机 %1 (%2)</source>
        <translation>host %1 not found (%2)</translation>
    </message>
    <message>
        <source>网关 %1 在 %2 ms 内没有应答</source>
        <translation>gateway %1 did not answer within %2 ms</translation>
    </message>
    <message>
        <source>COM%1 无法打开: </source>
        <translation>COM%1 cannot be opened: </translation>
    </message>
    <message>
        <source>下次启动时界面为英文 (English)</source>
        <translation>The window will be in English from the next start</translation>
    </message>
    <message>
        <source>下次启动时界面为中文</source>
        <translation>The window will be in Chinese from the next start</translation>
    </message>
    <message>
        <source>站 %1 在波特率 %2 应答 (停止位 %3, 校验 %4); 串口现为 %5, 须关闭后以 %2 重新打开</source>
        <translation>Station %1 answers at %2 baud (stop bits %3, parity %4); the port is at %5: close it and open it again at %2</translation>
    </message>
    <message>
        <source>下次打开串口时使用波特率 %1 吗?</source>
        <translation>Open the port at %1 baud next time?</translation>
    </message>
    <message>
        <source>PC 端波特率</source>
        <translation>PC baud rate</translation>
    </message>
    <message>
        <source>PC 端停止位</source>
        <translation>PC stop bits</translation>
    </message>
    <message>
        <source>PC 端校验</source>
        <translation>PC parity</translation>
    </message>
    <message>
        <source>关闭</source>
        <comment>input enable</comment>
        <translation>Off</translation>
    </message>
    <message>
        <source>开启</source>
        <comment>input enable</comment>
        <translation>On</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>About</translation>
    </message>
    <message>
        <source>KT40 温度变送模块调试软件 Velmora</source>
        <translation>KT40 temperature transmitter commissioning, Velmora</translation>
    </message>
</context>
</TS>
